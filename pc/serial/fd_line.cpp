#include "pc/serial/fd_line.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "pc/clock/waker.hpp"

namespace pc {

namespace {
// How long a write waits for room before the byte is given up.
constexpr int write_wait_ms = 2000;
}  // namespace

FdLine::FdLine(std::string address, int fd, Waker& waker, int tick_ms, bool is_socket)
    : address_(std::move(address)),
      fd_(fd),
      stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      waker_(waker),
      tick_ms_(tick_ms),
      is_socket_(is_socket) {
  if (stop_fd_ < 0) {
    close(fd_);
    throw std::runtime_error("eventfd failed");
  }
}

FdLine::~FdLine() {
  // A derived destructor has stopped the line; this only covers a failed construction.
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(stop_fd_, &one, sizeof one);
    reader_.join();
  }
  close(stop_fd_);
  close(fd_);
}

void FdLine::start(LineHandler& handler) {
  std::lock_guard lock(stop_mutex_);
  if (reader_.joinable() || stopped_) return;
  handler_ = &handler;
  reader_ = std::thread([this] { run(); });
}

void FdLine::stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  if (reader_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(stop_fd_, &one, sizeof one);
    reader_.join();
  }
  if (!lost_) on_stop();
}

std::uint8_t FdLine::line_status() {
  // A lost line swallows bytes rather than leaving a writer waiting for ever.
  if (closed()) return uart::lsr_thr_empty;
  pollfd entry{fd_, POLLOUT, 0};
  if (poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0) return uart::lsr_thr_empty;
  return 0;
}

void FdLine::deliver_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(handler_lock());
    for (const std::uint8_t byte : bytes) handler_->on_receive(byte);
  }
  waker_.notify();
}

std::size_t FdLine::deliver_bytes_while(std::span<const std::uint8_t> bytes,
                                        const std::atomic<bool>& allowed) {
  std::size_t delivered = 0;
  {
    std::lock_guard lock(handler_lock());
    while (delivered < bytes.size() && allowed.load()) handler_->on_receive(bytes[delivered++]);
  }
  if (delivered > 0) waker_.notify();
  return delivered;
}

void FdLine::deliver_modem_status(std::uint8_t modem_status) {
  {
    std::lock_guard lock(handler_lock());
    handler_->on_modem_status_change(modem_status);
  }
  waker_.notify();
}

bool FdLine::write_all(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(write_mutex_);
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (closed()) return false;
    const ssize_t result = is_socket_
                               ? send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                               : write(fd_, bytes.data() + done, bytes.size() - done);
    if (result > 0) {
      done += static_cast<std::size_t>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 && errno != EAGAIN) return false;  // the reader reports the loss
    pollfd entry{fd_, POLLOUT, 0};
    if (poll(&entry, 1, write_wait_ms) != 1 || (entry.revents & POLLOUT) == 0) return false;
  }
  return true;
}

void FdLine::lose(const std::string& reason) {
  if (lost_.exchange(true)) return;
  if (handler_ != nullptr) {
    std::lock_guard lock(handler_lock());
    handler_->on_line_lost(address_ + ": " + reason);
  }
  waker_.notify();
}

void FdLine::run() {
  using namespace std::chrono;
  auto next_tick = steady_clock::now() + milliseconds(tick_ms_);
  std::uint8_t buffer[4096];
  while (!lost_) {
    const short wanted = input_held() ? 0 : POLLIN;
    pollfd entries[2] = {{fd_, wanted, 0}, {stop_fd_, POLLIN, 0}};
    // Rounded up: rounding down would spin through the tick's last millisecond.
    const auto wait = ceil<milliseconds>(next_tick - steady_clock::now()).count();
    const int ready = poll(entries, 2, static_cast<int>(std::max<long long>(wait, 0)));
    if (ready < 0 && errno != EINTR) {
      lose(std::strerror(errno));
      break;
    }
    if (entries[1].revents != 0) break;
    if ((entries[0].revents & POLLNVAL) != 0) {
      lose("descriptor closed");
      break;
    }
    if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        on_data({buffer, static_cast<std::size_t>(got)});
      } else if (got == 0) {
        lose(end_of_stream_reason());
        break;
      } else if (errno != EAGAIN && errno != EINTR) {
        lose(std::strerror(errno));
        break;
      }
    }
    if (steady_clock::now() >= next_tick) {
      next_tick = steady_clock::now() + milliseconds(tick_ms_);
      if (!lost_) on_tick();
    }
  }
}

}  // namespace pc
