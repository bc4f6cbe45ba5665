#include "pc/clock/waker.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace pc {

namespace {
long long steady_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void set_timer(int fd, int ms) {
  itimerspec due{};
  due.it_value.tv_sec = ms / 1000;
  due.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1'000'000;
  timerfd_settime(fd, 0, &due, nullptr);
}
}  // namespace

Waker::Waker()
    : event_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      epoll_fd_(epoll_create1(EPOLL_CLOEXEC)),
      guard_fd_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = nullptr;  // the notifications
  if (event_fd_ < 0 || epoll_fd_ < 0 || guard_fd_ < 0 ||
      epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, event_fd_, &event) != 0) {
    for (const int fd : {event_fd_, epoll_fd_, guard_fd_}) {
      if (fd >= 0) close(fd);
    }
    throw std::runtime_error("eventfd, epoll or timerfd failed");
  }
}

Waker::~Waker() {
  close(guard_fd_);
  close(epoll_fd_);
  close(event_fd_);
}

void Waker::notify() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(event_fd_, &one, sizeof one);
  std::lock_guard lock(hook_mutex_);
  if (hook_) hook_();
}

int Waker::begin_wait(int timeout_ms) {
  if (!has_lines_) return timeout_ms;
  const long long now = steady_us();
  const long long gather_us = gather_ms * 1000LL;
  // A stream goes on being gathered while each gathering wait still finds bytes.
  gathering_ = takes_lines_ && last_read_small_ && now - last_read_us_ < gather_us &&
               (last_read_us_ - earlier_read_us_ < gather_us || last_read_gathered_);
  if (gathering_) {
    // The wait ends when the gathering does. A moment the caller wants sooner (a
    // tick, a frame) is met then, at most gather_ms late, with the same wake-up.
    const int left_ms = static_cast<int>((last_read_us_ + gather_us - now + 999) / 1000);
    if (timeout_ms != 0) timeout_ms = left_ms;
  }
  waiting_ = true;
  {
    std::lock_guard lock(lines_mutex_);
    if (guard_armed_) set_timer(guard_fd_, 0);
    guard_armed_ = false;
  }
  // A reader that took over while the program was busy hands back.
  if (taken_over_ > 0) kick_lines();
  return timeout_ms;
}

void Waker::drain() {
  std::uint64_t count = 0;
  if (!has_lines_) {
    [[maybe_unused]] const auto got = ::read(event_fd_, &count, sizeof count);
    return;
  }
  waiting_ = false;
  const bool gathered = gathering_;
  gathering_ = false;
  std::size_t read = 0;
  {
    std::lock_guard lock(lines_mutex_);
    epoll_event events[8];
    const int ready = epoll_wait(epoll_fd_, events, 8, 0);
    for (int i = 0; i < ready; ++i) {
      if (events[i].data.ptr == nullptr) {
        // The notifications are in the set too: read only when one is pending.
        [[maybe_unused]] const auto got = ::read(event_fd_, &count, sizeof count);
        continue;
      }
      read += static_cast<HandedLine*>(events[i].data.ptr)->serve();
    }
    // The guard counts from the first drain after a wait: later drains before the
    // next wait (a front-end's and then the machine's) need not set it again.
    if (!guard_armed_) set_timer(guard_fd_, busy_guard_ms);
    guard_armed_ = true;
  }
  if (read > 0) {
    earlier_read_us_ = last_read_us_;
    last_read_us_ = steady_us();
    last_read_gathered_ = gathered;
    last_read_small_ = read < gather_below_bytes;
  }
}

void Waker::set_hook(std::function<void()> hook) {
  {
    std::lock_guard lock(hook_mutex_);
    hook_ = std::move(hook);
    if (hook_) takes_lines_ = false;
  }
  if (!takes_lines_) kick_lines();
}

void Waker::add_line(HandedLine& line, int) {
  std::lock_guard lock(lines_mutex_);
  lines_.push_back(&line);
  if (!has_lines_.exchange(true)) {
    set_timer(guard_fd_, busy_guard_ms);
    guard_armed_ = true;
  }
}

void Waker::remove_line(HandedLine& line, int fd) {
  std::lock_guard lock(lines_mutex_);
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  std::erase(lines_, &line);
}

void Waker::watch_line(HandedLine& line, int fd, bool on) {
  // Out of the set rather than watched for nothing: epoll reports a hang-up
  // whatever it was asked for.
  if (!on) {
    epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
    return;
  }
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = &line;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event);
}

void Waker::kick_lines() {
  std::lock_guard lock(lines_mutex_);
  for (HandedLine* line : lines_) line->kick();
}

}  // namespace pc
