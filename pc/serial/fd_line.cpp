#include "pc/serial/fd_line.hpp"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "pc/clock/waker.hpp"

namespace pc {

namespace {
// How often the reader looks at a draining output queue for the program that
// waits on it: soon at first, then less often while the far end takes nothing.
constexpr int first_drain_look_ms = 1;
constexpr int last_drain_look_ms = 32;
}  // namespace

FdLine::FdLine(std::string address, int fd, Waker& waker, bool is_socket)
    : address_(std::move(address)),
      fd_(fd),
      stop_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      waker_(waker),
      is_socket_(is_socket) {
  if (stop_fd_ < 0) {
    close(fd_);
    throw std::runtime_error("eventfd failed");
  }
}

FdLine::~FdLine() {
  // A derived destructor has stopped the line; this only covers a failed construction.
  if (reader_.joinable()) {
    stopped_ = true;
    wake_reader();
    reader_.join();
  }
  if (handed_) waker_.remove_line(*this, fd_);
  close(stop_fd_);
  close(fd_);
}

void FdLine::start(LineHandler& handler) {
  std::lock_guard lock(stop_mutex_);
  if (reader_.joinable() || stopped_) return;
  handler_ = &handler;
  if (waker_.takes_lines()) {
    // Not under service_mutex_: drain() takes the waker's lock before a line's.
    waker_.add_line(*this, fd_);
    std::lock_guard service(service_mutex_);
    handed_ = true;
  }
  reader_ = std::thread([this] { run(); });
}

void FdLine::stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  if (reader_.joinable()) {
    wake_reader();
    reader_.join();
  }
  if (handed_) waker_.remove_line(*this, fd_);
  if (!lost_) {
    // What the program wrote last (a server's DTR and RTS off) goes out if the
    // descriptor takes it soon; a peer that does not read cannot hold the close.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(stop_drain_ms);
    std::unique_lock write_lock(write_mutex_);
    flush_queued();
    while (!queued_.empty()) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now())
              .count();
      if (left <= 0) break;
      pollfd entry{fd_, POLLOUT, 0};
      if (poll(&entry, 1, static_cast<int>(left)) != 1 || (entry.revents & POLLOUT) == 0) break;
      flush_queued();
    }
    write_lock.unlock();
    on_stop();
  }
}

std::uint8_t FdLine::line_status() {
  // A lost line swallows bytes rather than leaving a writer waiting for ever.
  if (closed()) return uart::lsr_thr_empty;
  std::lock_guard lock(write_mutex_);
  flush_queued();
  if (unsent_bytes() <= fifo_bytes) return uart::lsr_thr_empty;
  if (!drain_watch_.exchange(true)) wake_reader();
  return 0;
}

std::size_t FdLine::unsent_bytes() {
  int in_device = 0;
  if (ioctl(fd_, is_socket_ ? SIOCOUTQNSD : TIOCOUTQ, &in_device) != 0) {
    // No count from the device: room for more is all it tells.
    pollfd entry{fd_, POLLOUT, 0};
    in_device = poll(&entry, 1, 0) == 1 && (entry.revents & POLLOUT) != 0 ? 0 : 1 << 20;
  }
  return queued_.size() + static_cast<std::size_t>(std::max(in_device, 0));
}

void FdLine::flush_queued() {
  std::size_t done = 0;
  while (done < queued_.size()) {
    const std::uint8_t* data = queued_.data() + done;
    const std::size_t size = queued_.size() - done;
    const ssize_t result =
        is_socket_ ? send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT) : write(fd_, data, size);
    if (result > 0) {
      done += static_cast<std::size_t>(result);
      continue;
    }
    if (result < 0 && errno == EINTR) continue;
    break;  // full for now, or broken: the reader reports a loss
  }
  queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(done));
  has_queued_ = !queued_.empty();
}

void FdLine::wake_reader() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stop_fd_, &one, sizeof one);
}

void FdLine::deliver_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard lock(handler_lock());
    std::size_t done = 0;
    while (done < bytes.size()) done += handler_->on_receive_run(bytes.subspan(done));
  }
  // The program thread reading for itself is awake already.
  if (!serving_) waker_.notify();
}

std::size_t FdLine::deliver_bytes_while(std::span<const std::uint8_t> bytes,
                                        const std::atomic<bool>& allowed) {
  std::size_t delivered = 0;
  {
    std::lock_guard lock(handler_lock());
    while (delivered < bytes.size() && allowed.load())
      delivered += handler_->on_receive_run(bytes.subspan(delivered));
  }
  if (delivered > 0 && !serving_) waker_.notify();
  return delivered;
}

void FdLine::deliver_modem_status(std::uint8_t modem_status) {
  {
    std::lock_guard lock(handler_lock());
    handler_->on_modem_status_change(modem_status);
  }
  if (!serving_) waker_.notify();
}

bool FdLine::write_all(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(write_mutex_);
  if (closed()) return false;
  const std::size_t room = max_queued_bytes - std::min(queued_.size(), max_queued_bytes);
  const std::size_t taken = std::min(room, bytes.size());
  queued_.insert(queued_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
  flush_queued();
  if (has_queued_) wake_reader();
  return taken == bytes.size();
}

void FdLine::lose(const std::string& reason) {
  if (lost_.exchange(true)) return;
  if (handler_ != nullptr) {
    std::lock_guard lock(handler_lock());
    handler_->on_line_lost(address_ + ": " + reason);
  }
  waker_.notify();
}

void FdLine::sync_watch() {
  const bool wanted =
      handed_ && waker_.takes_lines() && !input_held() && !reader_must_read_ && !closed();
  if (wanted == watched_) return;
  watched_ = wanted;
  waker_.watch_line(*this, fd_, wanted);
}

std::size_t FdLine::serve() {
  std::lock_guard lock(service_mutex_);
  if (!watched_) return 0;
  if (closed() || input_held()) {
    sync_watch();
    return 0;
  }
  std::uint8_t buffer[4096];
  const ssize_t got = read(fd_, buffer, sizeof buffer);
  if (got > 0) {
    serving_ = true;
    on_data({buffer, static_cast<std::size_t>(got)});
    serving_ = false;
    sync_watch();
    return static_cast<std::size_t>(got);
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  // The end of the stream or a fault: the reader meets it too and tells the handler.
  reader_must_read_ = true;
  sync_watch();
  wake_reader();
  return 0;
}

void FdLine::run() {
  using namespace std::chrono;
  auto last_tick = steady_clock::now();
  std::uint8_t buffer[4096];
  bool watching = false;
  int drain_look_ms = first_drain_look_ms;
  while (!lost_) {
    bool program_reads = false;
    bool held = false;
    {
      std::lock_guard lock(service_mutex_);
      sync_watch();
      // Taken over for a busy program thread: handed back once it waits again.
      if (reader_reads_ && (!watched_ || waker_.program_waiting())) {
        reader_reads_ = false;
        waker_.reader_took_over(false);
      }
      program_reads = watched_ && !reader_reads_;
      held = input_held();
    }
    const short wanted =
        static_cast<short>((held || program_reads ? 0 : POLLIN) | (has_queued_ ? POLLOUT : 0));
    // While the program thread reads, the guard says when it has been busy too long.
    pollfd entries[3] = {{fd_, wanted, 0},
                         {stop_fd_, POLLIN, 0},
                         {program_reads ? waker_.guard_fd() : -1, POLLIN, 0}};
    // Rounded up: rounding down would spin through the tick's last millisecond.
    // Without a tick the reader waits for ever, unless it watches the queue drain.
    const int tick_ms = tick_interval_ms();
    long long wait = -1;
    if (tick_ms != no_tick) {
      const auto left = last_tick + milliseconds(tick_ms) - steady_clock::now();
      wait = std::max<long long>(ceil<milliseconds>(left).count(), 0);
    }
    if (drain_watch_) {
      if (!watching) drain_look_ms = first_drain_look_ms;
      watching = true;
      wait = wait < 0 ? drain_look_ms : std::min<long long>(wait, drain_look_ms);
    }
    const int ready = poll(entries, 3, wait < 0 ? -1 : static_cast<int>(wait));
    if (ready < 0 && errno != EINTR) {
      lose(std::strerror(errno));
      break;
    }
    if (entries[2].revents != 0 && !waker_.program_waiting() && !reader_reads_.exchange(true)) {
      waker_.reader_took_over(true);
    }
    if (entries[1].revents != 0) {
      // A stop, or a wake-up to look at the output queue again.
      std::uint64_t count = 0;
      [[maybe_unused]] const auto got = read(stop_fd_, &count, sizeof count);
      if (stopped_) break;
      std::lock_guard lock(service_mutex_);
      on_wake();
    }
    if ((entries[0].revents & POLLNVAL) != 0) {
      lose("descriptor closed");
      break;
    }
    if ((entries[0].revents & POLLOUT) != 0 || drain_watch_) {
      std::lock_guard lock(write_mutex_);
      flush_queued();
      if (drain_watch_ && unsent_bytes() <= fifo_bytes) {
        drain_watch_ = false;
        watching = false;
        waker_.notify();
      } else if (watching) {
        drain_look_ms = std::min(drain_look_ms * 2, last_drain_look_ms);
      }
    }
    if ((entries[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      std::unique_lock lock(service_mutex_);
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        on_data({buffer, static_cast<std::size_t>(got)});
      } else if (got == 0) {
        lock.unlock();
        lose(end_of_stream_reason());
        break;
      } else if (errno != EAGAIN && errno != EINTR) {
        const int error = errno;
        lock.unlock();
        lose(std::strerror(error));
        break;
      }
    }
    if (const int due_ms = tick_interval_ms(); due_ms != no_tick) {
      const auto now = steady_clock::now();
      if (now >= last_tick + milliseconds(due_ms)) {
        last_tick = now;
        std::lock_guard lock(service_mutex_);
        if (!lost_) on_tick();
      }
    }
  }
  if (reader_reads_.exchange(false)) waker_.reader_took_over(false);
  // Lost or stopped: the waits no longer watch the descriptor.
  std::lock_guard lock(service_mutex_);
  sync_watch();
}

}  // namespace pc
