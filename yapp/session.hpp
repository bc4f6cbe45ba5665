#pragma once
// What a sender and a receiver share: the time-outs, the outcome, and the bytes
// waiting to go out. Both are driven by the caller: Feed the bytes that arrived,
// Poll with the time, and send what TakeOutput gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "yapp/packet.hpp"

namespace yapp {

struct Timeouts {
  // SI is repeated this often while nothing answers, and this many times more.
  std::uint64_t si_interval_ms = 10'000;
  int si_repeats = 3;
  // No packet for this long cancels the transfer (a 1200-baud link with retries).
  std::uint64_t packet_ms = 120'000;
  // How long a cancel waits for its CA.
  std::uint64_t cancel_wait_ms = 30'000;
};

enum class Outcome {
  Running,
  Done,             // every file went over
  Refused,          // the other end answered NR (or we did)
  CancelledByUs,    // our CN, after its CA or its wait
  CancelledByPeer,  // the other end's CN, answered with CA
  Failed,           // no answer, or a fault of the other end (after our CN)
};

std::string_view OutcomeName(Outcome outcome);

class Session {
 public:
  virtual ~Session() = default;

  // Bytes from the other end, at now_ms.
  void Feed(std::string_view bytes, std::uint64_t now_ms);
  // Time passing with nothing received: time-outs, and a sender's next data.
  virtual void Poll(std::uint64_t now_ms) = 0;
  // Cancels with a reason: CN goes out, and the session waits for the CA.
  void Cancel(std::string_view reason, std::uint64_t now_ms);

  // The bytes to send now (emptied by taking them).
  std::string TakeOutput() { return std::exchange(output_, {}); }
  [[nodiscard]] bool HasOutput() const { return !output_.empty(); }

  Outcome Ending() const { return outcome_; }
  [[nodiscard]] bool Finished() const { return outcome_ != Outcome::Running && !cancel_waiting_; }
  // Why it ended other than Done: our words, or the other end's reason.
  const std::string& Reason() const { return reason_; }
  [[nodiscard]] bool ChecksumMode() const { return parser_.ChecksumMode(); }
  // Bytes skipped between packets.
  std::size_t SkippedBytes() const { return parser_.Skipped(); }

 protected:
  virtual void OnPacket(const Packet& packet, std::uint64_t now_ms) = 0;
  // Called once when the outcome is set.
  virtual void OnEnd() {}

  void Send(std::string_view bytes) { output_.append(bytes); }
  void Expect(std::uint64_t now_ms, std::uint64_t wait_ms) { deadline_ms_ = now_ms + wait_ms; }
  [[nodiscard]] bool Expired(std::uint64_t now_ms) const { return now_ms >= deadline_ms_; }
  void End(Outcome outcome, std::string reason);
  // Our fault report: CN with the reason, then the wait for CA; ends Failed.
  void Abort(std::string_view reason, std::uint64_t now_ms);
  // In cancel wait: handles the packet.
  void CancelWaitPacket(const Packet& packet);
  [[nodiscard]] bool CancelWaitPoll(std::uint64_t now_ms);

  Timeouts timeouts_;
  PacketParser parser_;

 private:
  std::string output_;
  Outcome outcome_ = Outcome::Running;
  std::string reason_;
  std::uint64_t deadline_ms_ = 0;
  bool cancel_waiting_ = false;
};

}  // namespace yapp
