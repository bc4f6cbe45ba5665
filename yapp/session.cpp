/*
 * Turns incoming bytes into packets, deals with cancels itself and leaves the other packets to the
 * derived class's OnPacket. A cancel from this end has two steps: the outcome is fixed at once,
 * but Finished stays false until CA, a crossing CN or the deadline clears cancel_waiting_.
 */
#include "yapp/session.hpp"

namespace yapp {

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Running:
      return "running";
    case Outcome::Done:
      return "done";
    case Outcome::Refused:
      return "refused";
    case Outcome::CancelledByUs:
      return "cancelled";
    case Outcome::CancelledByPeer:
      return "cancelled by the other station";
    case Outcome::Failed:
      return "failed";
  }
  return "";
}

void Session::Feed(std::string_view bytes, std::uint64_t now_ms) {
  for (const char c : bytes) {
    if (Finished()) return;
    // One byte at a time, because OnPacket may switch the parser's checksum mode or finish the
    // session, which affects the bytes right behind.
    auto packet = parser_.Push(static_cast<std::uint8_t>(c));
    if (!packet) continue;
    // Checked before the CN test below, so a crossing CN cannot overwrite our outcome and reason.
    if (cancel_waiting_) {
      CancelWaitPacket(*packet);
      continue;
    }
    if (packet->kind == Kind::CN) {
      Send(EncodeShort(Kind::CA));
      End(Outcome::CancelledByPeer, packet->body);
      continue;
    }
    OnPacket(*packet, now_ms);
  }
}

void Session::Cancel(std::string_view reason, std::uint64_t now_ms) {
  if (outcome_ != Outcome::Running) return;
  Send(EncodeCounted(Kind::CN, reason));
  End(Outcome::CancelledByUs, std::string(reason));
  cancel_waiting_ = true;
  Expect(now_ms, timeouts_.cancel_wait_ms);
}

void Session::Abort(std::string_view reason, std::uint64_t now_ms) {
  if (outcome_ != Outcome::Running) return;
  Send(EncodeCounted(Kind::CN, reason));
  End(Outcome::Failed, std::string(reason));
  cancel_waiting_ = true;
  Expect(now_ms, timeouts_.cancel_wait_ms);
}

void Session::End(Outcome outcome, std::string reason) {
  outcome_ = outcome;
  reason_ = std::move(reason);
  // Runs last, so an override already sees the final outcome and reason.
  OnEnd();
}

void Session::CancelWaitPacket(const Packet& packet) {
  if (!cancel_waiting_) return;
  if (packet.kind == Kind::CA) {
    cancel_waiting_ = false;
  } else if (packet.kind == Kind::CN) {
    // The cancels crossed.
    Send(EncodeShort(Kind::CA));
    cancel_waiting_ = false;
  }
  // Anything else may have been under way when our CN went out.
}

bool Session::CancelWaitPoll(std::uint64_t now_ms) {
  if (!cancel_waiting_) return false;
  if (Expired(now_ms)) cancel_waiting_ = false;
  // True even on the call that ends the wait: cancelled at 5 s with a 30 s wait, the Poll at 35 s
  // clears the flag and does nothing else.
  return true;
}

}  // namespace yapp
