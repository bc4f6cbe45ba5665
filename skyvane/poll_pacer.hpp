#pragma once
// Gives each empty poll of a counted wait a fixed slice of time, so a budget of
// polls spans the same silence on any machine. The slice ends early when a
// reader thread signals a received byte. On a virtual clock the slice is simply
// slept, which moves the clock on.

#include <cstdint>
#include <functional>
#include <utility>

namespace pc {
class Clock;
class Waker;
}  // namespace pc

namespace skyvane {

class PollPacer {
 public:
  static constexpr std::uint64_t EmptyPollUs = 100;

  // refresh runs once a poll, so the front-end stays live through a long wait.
  PollPacer(pc::Clock& clock, pc::Waker& waker, std::function<void()> refresh = {})
      : clock_(clock), waker_(waker), refresh_(std::move(refresh)) {}

  // Starts a counted wait: slices are measured from now.
  void Start();
  // One empty poll: waits until the end of its slice, or until ready() turns true.
  void EmptyPoll(const std::function<bool()>& ready);

  pc::Clock& clock() { return clock_; }

 private:
  void WaitUntil(std::uint64_t deadline_us, const std::function<bool()>& ready);

  pc::Clock& clock_;
  pc::Waker& waker_;
  std::function<void()> refresh_;
  std::uint64_t slice_end_us_ = 0;
};

}  // namespace skyvane
