/*
 * Runs the receiving side of a transfer as a state machine. Init waits for SI, Header takes an HD
 * for each file or an ET to finish, and Data passes DT bodies to the sink until EF leads back to
 * Header. OnPacket drives these steps and Poll handles silence; failures go through Abort.
 * `file_open_` records whether the sink has a file that was neither closed nor reported as
 * interrupted.
 */
#include "yapp/receiver.hpp"

namespace yapp {

Receiver::Receiver(FileSink& sink, ReceiveOptions options, std::uint64_t now_ms, bool si_seen)
    : sink_(sink), options_(options) {
  timeouts_ = options.timeouts;
  // The caller has already taken the SI from the line, so its RR is sent here and Init is skipped.
  if (si_seen) {
    Send(EncodeShort(Kind::RR));
    state_ = State::Header;
  }
  Expect(now_ms, timeouts_.packet_ms);
}

void Receiver::Unexpected(const Packet& packet, std::uint64_t now_ms) {
  Abort(std::string("unexpected ") + std::string(KindName(packet.kind)), now_ms);
}

void Receiver::OnEnd() {
  state_ = State::Over;
  if (file_open_) {
    // Cleared first so the sink hears of an interrupted file only once.
    file_open_ = false;
    sink_.Interrupted();
  }
}

void Receiver::AnswerHeader(const Packet& packet, std::uint64_t now_ms) {
  auto header = ParseHeaderBody(packet.body);
  if (!header) return Abort(header.error(), now_ms);
  header_ = std::move(*header);
  stored_ = resumed_from_ = 0;
  const HeaderAnswer answer = sink_.Open(header_);
  // Only a sender that sent a date and time knows the checksum mode: a 1.1
  // sender would abort on RT.
  const bool checksum = options_.want_checksum && header_.stamp.has_value();
  switch (answer.action) {
    case HeaderAnswer::Action::Refuse:
      // The sender gets the reason cut to MaxBody, while End gets it whole.
      Send(EncodeCounted(Kind::NR, answer.reason));
      End(Outcome::Refused, answer.reason);
      return;
    case HeaderAnswer::Action::Resume:
      // This also keeps `header_.size - stored_` in TakeData from wrapping below zero.
      if (answer.held > header_.size) {
        // More than the sender has: not this file after all.
        Abort("the file held here is longer", now_ms);
        return;
      }
      // The held bytes count as stored: with 4000 of 10000 held, 6000 more are accepted.
      stored_ = resumed_from_ = answer.held;
      Send(EncodeCounted(Kind::RE, EncodeResumeBody({answer.held, checksum})));
      break;
    case HeaderAnswer::Action::Accept:
      Send(EncodeShort(checksum ? Kind::RT : Kind::RF));
      break;
  }
  file_open_ = true;
  // Set before the first DT can be parsed, to match the RT, RF or RE just sent.
  parser_.SetChecksumMode(checksum);
  state_ = State::Data;
}

void Receiver::TakeData(const Packet& packet, std::uint64_t now_ms) {
  if (!packet.checksum_good) return Abort("checksum error", now_ms);
  // Subtracting avoids overflow, as stored_ never exceeds the size. With 256 of 300 bytes stored,
  // a DT of 45 is refused.
  if (packet.body.size() > header_.size - stored_) return Abort("more data than announced", now_ms);
  const base::Status written = sink_.Write(packet.body);
  if (!written) return Abort(written.error(), now_ms);
  stored_ += packet.body.size();
}

void Receiver::OnPacket(const Packet& packet, std::uint64_t now_ms) {
  // Done before the packet is judged, so a repeated SI renews the wait too.
  Expect(now_ms, timeouts_.packet_ms);
  switch (state_) {
    case State::Init:
      if (packet.kind == Kind::SI) {
        Send(EncodeShort(Kind::RR));
        state_ = State::Header;
      } else if (packet.kind == Kind::NR) {
        End(Outcome::Refused, packet.body);
      } else {
        Unexpected(packet, now_ms);
      }
      return;
    case State::Header:
      if (packet.kind == Kind::HD) {
        AnswerHeader(packet, now_ms);
      } else if (packet.kind == Kind::ET) {
        Send(EncodeShort(Kind::AT));
        End(Outcome::Done, {});
      } else if (packet.kind != Kind::SI) {  // a repeated SI: our RR is under way
        Unexpected(packet, now_ms);
      }
      return;
    case State::Data:
      if (packet.kind == Kind::DT) {
        TakeData(packet, now_ms);
      } else if (packet.kind == Kind::EF) {
        // Cleared before Close, so OnEnd doesn't report an interruption for a file whose Close
        // failed.
        file_open_ = false;
        const base::Status closed = sink_.Close();
        if (!closed) return Abort(closed.error(), now_ms);
        ++files_done_;
        // Acknowledged only once the sink has closed the file without error.
        Send(EncodeShort(Kind::AF));
        // The next header settles the mode afresh.
        parser_.SetChecksumMode(false);
        state_ = State::Header;
      } else {
        Unexpected(packet, now_ms);
      }
      return;
    case State::Over:
      return;
  }
}

void Receiver::Poll(std::uint64_t now_ms) {
  if (CancelWaitPoll(now_ms)) return;
  if (Finished() || !Expired(now_ms)) return;
  // A sender that stops after AF without ET has still sent its files.
  if (state_ == State::Header && files_done_ > 0) return End(Outcome::Done, {});
  // Reached in Header too when no file has been completed.
  Abort("no packet from the other station", now_ms);
}

}  // namespace yapp
