/*
 * Passes wake-ups between threads through an eventfd, whose counter adds up notifications so that
 * one drain clears them all.
 */
#include "pc/clock/waker.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace pc {

Waker::Waker() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("eventfd failed");
}

Waker::~Waker() {
  close(fd_);
}

void Waker::notify() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(fd_, &one, sizeof one);
  std::lock_guard lock(hook_mutex_);
  // The hook runs with the mutex held, so it must not call notify() or set_hook() itself.
  if (hook_) hook_();
}

void Waker::drain() {
  std::uint64_t count = 0;
  // The descriptor is non-blocking: with nothing pending, the read returns at once.
  [[maybe_unused]] const auto got = read(fd_, &count, sizeof count);
}

void Waker::set_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
}

}  // namespace pc
