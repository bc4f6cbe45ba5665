/*
 * Moves one file to the other end as a state machine: OnPacket steps it on when an answer arrives,
 * and Poll repeats SI, puts out data and acts on a passed deadline. The usual path is Init,
 * Header, Data, EndOfFile, EndOfTransmission, and ending the session by any route leads to Over.
 * Data goes out only from Poll, so the caller has to keep polling and taking the output. position_
 * ties the parts together: a resume sets it, and each read starts from it.
 */
#include "yapp/sender.hpp"

#include <algorithm>
#include <string>

namespace yapp {

Sender::Sender(FileHeader header, FileSource& source, SendOptions options, std::uint64_t now_ms)
    : header_(std::move(header)), source_(source), options_(options) {
  timeouts_ = options.timeouts;
  // A size of 0 would ask for an empty chunk, and SendNextData takes a read of 0 bytes for a file
  // that is too short.
  options_.data_bytes = std::clamp<std::size_t>(options_.data_bytes, 1, MaxData);
  if (!options_.offer_checksum) header_.stamp.reset();
  Send(EncodeShort(Kind::SI));
  si_sent_ = 1;
  Expect(now_ms, timeouts_.si_interval_ms);
}

void Sender::Unexpected(const Packet& packet, std::uint64_t now_ms) {
  Abort(std::string("unexpected ") + std::string(KindName(packet.kind)), now_ms);
}

void Sender::StartData(std::uint64_t now_ms, bool checksum) {
  // The parser holds the one checksum flag; SendNextData reads it back to encode each DT, so both
  // directions change mode together.
  parser_.SetChecksumMode(checksum);
  state_ = State::Data;
  Expect(now_ms, timeouts_.packet_ms);
}

void Sender::OnPacket(const Packet& packet, std::uint64_t now_ms) {
  switch (state_) {
    case State::Init:
      if (packet.kind == Kind::RR) {
        Send(EncodeCounted(Kind::HD, EncodeHeaderBody(header_)));
        state_ = State::Header;
        Expect(now_ms, timeouts_.packet_ms);
      } else if (packet.kind == Kind::RF) {
        StartData(now_ms, false);  // the receiver wants no header
      } else if (packet.kind == Kind::NR) {
        End(Outcome::Refused, packet.body);
      } else if (packet.kind == Kind::RI) {
        // This SI neither counts in si_sent_ nor moves the deadline, so the repeats in Poll keep
        // their pace.
        Send(EncodeShort(Kind::SI));
      } else {
        Unexpected(packet, now_ms);
      }
      return;
    case State::Header:
      if (packet.kind == Kind::RF || packet.kind == Kind::RT) {
        StartData(now_ms, packet.kind == Kind::RT);
      } else if (packet.kind == Kind::RE) {
        const auto resume = ParseResumeBody(packet.body);
        if (!resume) return Abort(resume.error(), now_ms);
        // held equal to the size is allowed: the next Poll then finds nothing left to send and
        // goes straight to EF.
        if (resume->held > header_.size) return Abort("resume beyond the end of the file", now_ms);
        position_ = resumed_from_ = resume->held;
        StartData(now_ms, resume->checksum);
      } else if (packet.kind == Kind::NR) {
        End(Outcome::Refused, packet.body);
      } else if (packet.kind != Kind::RR) {  // an RR answers a repeated SI
        Unexpected(packet, now_ms);
      }
      return;
    case State::Data:
      Unexpected(packet, now_ms);
      return;
    case State::EndOfFile:
      if (packet.kind != Kind::AF) return Unexpected(packet, now_ms);
      Send(EncodeShort(Kind::ET));
      state_ = State::EndOfTransmission;
      Expect(now_ms, timeouts_.packet_ms);
      return;
    case State::EndOfTransmission:
      // AT or not, the transfer is over: the file went over with its AF.
      End(Outcome::Done, {});
      return;
    case State::Over:
      return;
  }
}

void Sender::SendNextData(std::uint64_t now_ms) {
  if (position_ >= header_.size) {
    Send(EncodeShort(Kind::EF));
    state_ = State::EndOfFile;
    Expect(now_ms, timeouts_.packet_ms);
    return;
  }
  std::string chunk(static_cast<std::size_t>(
                        std::min<std::uint64_t>(options_.data_bytes, header_.size - position_)),
                    '\0');
  // With 250 data bytes and a size of 600, the reads ask for 250, 250 and 100 bytes; the Poll
  // after that sends EF.
  const auto got = source_.ReadAt(position_, chunk);
  if (!got) return Abort("cannot read the file: " + got.error(), now_ms);
  if (*got == 0) return Abort("the file is shorter than announced", now_ms);
  // A short read leaves filler zeros at the end of the chunk; they must not go out as file data.
  chunk.resize(*got);
  Send(EncodeData(chunk, parser_.ChecksumMode()));
  position_ += *got;
}

void Sender::Poll(std::uint64_t now_ms) {
  // Must come first: after a cancel the state is already Over, and only this call can end the wait
  // for CA.
  if (CancelWaitPoll(now_ms)) return;
  if (Finished()) return;
  switch (state_) {
    case State::Init:
      if (!Expired(now_ms)) return;
      // si_sent_ includes the constructor's SI. With 3 repeats at 10 s, SIs go out at 0, 10, 20
      // and 30 s, and at 40 s 4 > 3 ends it.
      if (si_sent_ > timeouts_.si_repeats) {
        // Nothing was ever heard from the other end: no CN to wait on.
        End(Outcome::Failed, "no answer to SI");
        return;
      }
      Send(EncodeShort(Kind::SI));
      ++si_sent_;
      Expect(now_ms, timeouts_.si_interval_ms);
      return;
    case State::Data:
      // One DT at a time, as the caller takes them: a cancel is never queued
      // behind a whole file.
      if (!HasOutput()) SendNextData(now_ms);
      Expect(now_ms, timeouts_.packet_ms);
      return;
    case State::EndOfTransmission:
      if (Expired(now_ms)) End(Outcome::Done, {});
      return;
    case State::Header:
    case State::EndOfFile:
      if (Expired(now_ms)) Abort("no answer from the other station", now_ms);
      return;
    case State::Over:
      return;
  }
}

}  // namespace yapp
