#include "skyvane/poll_pacer.hpp"

#include <poll.h>

#include <ctime>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"

namespace skyvane {

namespace {
// Behind by more than this (bytes were being handled), the slices start again from now
// instead of catching up with a burst of polls that do not wait.
constexpr std::uint64_t max_lag_us = 1000;
}  // namespace

void PollPacer::Start() {
  slice_end_us_ = clock_.now_us();
}

void PollPacer::EmptyPoll(const std::function<bool()>& ready) {
  if (refresh_) refresh_();
  const std::uint64_t now = clock_.now_us();
  if (now > slice_end_us_ + max_lag_us) slice_end_us_ = now;
  // Slices follow each other, so wake-up latency does not add up over a wait.
  slice_end_us_ += EmptyPollUs;
  if (now >= slice_end_us_) return;
  if (clock_.is_virtual()) {
    clock_.sleep_us(slice_end_us_ - now);
    return;
  }
  WaitUntil(slice_end_us_, ready);
}

void PollPacer::WaitUntil(std::uint64_t deadline_us, const std::function<bool()>& ready) {
  // A notification left pending would end every slice at once.
  waker_.drain();
  if (ready()) return;
  for (std::uint64_t now = clock_.now_us(); now < deadline_us; now = clock_.now_us()) {
    std::uint64_t left_us = deadline_us - now;
    // Shorter while the waker gathers a line's bytes.
    if (const int cap_ms = waker_.begin_wait(-1); cap_ms >= 0)
      left_us = std::min<std::uint64_t>(left_us, static_cast<std::uint64_t>(cap_ms) * 1000);
    const timespec timeout{static_cast<time_t>(left_us / 1000000),
                           static_cast<long>(left_us % 1000000) * 1000};
    pollfd watched{waker_.fd(), POLLIN, 0};
    const int result = ppoll(&watched, 1, &timeout, nullptr);
    // Reads what a line handed to the wait brought.
    waker_.drain();
    if (result > 0 || ready()) return;
  }
}

}  // namespace skyvane
