/*
 * Stands between a handler and a line that may disappear, passing settings, status and bytes
 * through to the current inner line. The inner line reports to this class as its handler, and a
 * loss wakes a retry thread, which stops the old line, opens a new one, programs it and announces
 * it. Settings, status reads and writes reach the inner line under inner_mutex_, while its
 * callbacks run under a handler lock shared with each inner line. start() has effect once, and not
 * after stop().
 */
#include "pc/serial/reconnecting_line.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "pc/clock/waker.hpp"

namespace pc {

namespace {

class ReconnectingLine final : public SerialLine, private LineHandler {
 public:
  ReconnectingLine(std::string address, LineOpener opener, std::unique_ptr<SerialLine> first,
                   Waker& waker, int retry_ms)
      : address_(std::move(address)),
        opener_(std::move(opener)),
        waker_(waker),
        retry_ms_(retry_ms),
        cancel_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        lost_fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        inner_(std::move(first)),
        down_(inner_ == nullptr) {
    if (cancel_fd_ < 0 || lost_fd_ < 0) throw std::runtime_error("eventfd failed");
    if (inner_) inner_->share_handler_lock(handler_lock());
  }
  ~ReconnectingLine() override {
    stop();
    close(cancel_fd_);
    close(lost_fd_);
  }

  std::string describe() const override { return address_; }

  void start(LineHandler& handler) override {
    std::lock_guard lock(control_mutex_);
    if (started_ || stopped_) return;
    started_ = true;
    // Set before the inner line starts, because its reader may call back at once.
    handler_ = &handler;
    if (inner_) inner_->start(*this);
    retrier_ = std::thread([this] { retry(); });
  }

  void stop() override {
    std::lock_guard lock(control_mutex_);
    if (stopped_) return;
    stopped_ = true;
    const std::uint64_t one = 1;
    // Nothing reads this eventfd, so it stays readable and ends the retry thread whether it is
    // polling or inside the opener.
    [[maybe_unused]] const auto written = write(cancel_fd_, &one, sizeof one);
    if (retrier_.joinable()) retrier_.join();
    std::unique_ptr<SerialLine> last;
    {
      std::lock_guard inner_lock(inner_mutex_);
      last = std::move(inner_);
    }
    if (last) last->stop();
  }

  void set_line_control(std::uint8_t line_control) override {
    std::lock_guard lock(inner_mutex_);
    // Kept even while the line is away, so that retry() can program the next one with it.
    line_control_ = line_control;
    if (inner_) inner_->set_line_control(line_control);
  }
  void set_divisor(std::uint16_t divisor) override {
    std::lock_guard lock(inner_mutex_);
    divisor_ = divisor;
    if (inner_) inner_->set_divisor(divisor);
  }
  void set_modem_control(std::uint8_t modem_control) override {
    std::lock_guard lock(inner_mutex_);
    modem_control_ = modem_control;
    if (inner_) inner_->set_modem_control(modem_control);
  }
  std::uint8_t modem_status() override {
    std::lock_guard lock(inner_mutex_);
    return inner_ && !down_ ? inner_->modem_status() : 0;
  }
  std::uint8_t line_status() override {
    std::lock_guard lock(inner_mutex_);
    // Away, the line swallows bytes rather than leaving a writer waiting.
    return inner_ && !down_ ? inner_->line_status() : uart::lsr_thr_empty;
  }
  void write_byte(std::uint8_t byte) override {
    std::lock_guard lock(inner_mutex_);
    if (inner_ && !down_) inner_->write_byte(byte);
  }
  bool lost() const override { return down_; }

 private:
  // From the inner line's reader thread, with the shared handler lock held.
  void on_receive(std::uint8_t byte) override { handler_->on_receive(byte); }
  std::size_t on_receive_run(std::span<const std::uint8_t> bytes) override {
    return handler_->on_receive_run(bytes);
  }
  void on_modem_status_change(std::uint8_t status) override {
    handler_->on_modem_status_change(status);
  }
  void on_line_lost(const std::string& reason) override {
    // Set first, so that a handler asking for lost() or the status already sees the line as away.
    down_ = true;
    handler_->on_line_lost(reason);
    // Only signalled from here: an inner line's stop() may join the very thread this runs on.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(lost_fd_, &one, sizeof one);
  }

  // The retry thread: asleep while the line works, a try every retry_ms while
  // it is away, until stop.
  void retry() {
    for (;;) {
      pollfd waits[2] = {{cancel_fd_, POLLIN, 0}, {lost_fd_, POLLIN, 0}};
      if (!down_) {
        poll(waits, 2, -1);
        if (waits[0].revents != 0) return;
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = read(lost_fd_, &count, sizeof count);
      }
      if (poll(waits, 1, retry_ms_) != 0) return;
      // A loss noted when down_ was already seen set leaves lost_fd_ readable, so the first pass
      // after a reconnect can wake for nothing; it ends here.
      if (!down_) continue;
      // The lost line's reader has ended by now, or ends at once: join it
      // without holding the lock its last handler call may still want.
      std::unique_ptr<SerialLine> dead;
      {
        std::lock_guard lock(inner_mutex_);
        dead = std::move(inner_);
      }
      if (dead) dead->stop();
      dead.reset();
      // Opened without a lock, so a slow connection does not hold up the program's calls; settings
      // changed meanwhile are recorded for the replay below.
      SerialOpenResult opened = opener_(cancel_fd_);
      if (!opened.line) continue;
      opened.line->share_handler_lock(handler_lock());
      {
        // One lock covers both the replay and the handover: a setting made before it is replayed,
        // one made after it goes straight to the new line, and none falls between.
        std::lock_guard lock(inner_mutex_);
        if (divisor_) opened.line->set_divisor(*divisor_);
        if (line_control_) opened.line->set_line_control(*line_control_);
        if (modem_control_) opened.line->set_modem_control(*modem_control_);
        inner_ = std::move(opened.line);
        inner_->start(*this);
      }
      {
        // inner_mutex_ is released first, as a handler holding this lock may call modem_status(),
        // which takes inner_mutex_; nesting them the other way round could deadlock.
        std::lock_guard lock(handler_lock());
        down_ = false;
        handler_->on_line_back();
      }
      waker_.notify();
    }
  }

  const std::string address_;
  const LineOpener opener_;
  Waker& waker_;
  const int retry_ms_;
  const int cancel_fd_;
  const int lost_fd_;         // readable once the line was lost
  std::mutex control_mutex_;  // start and stop
  bool started_ = false;
  bool stopped_ = false;
  LineHandler* handler_ = nullptr;
  std::thread retrier_;
  std::mutex inner_mutex_;  // the line and the settings last set
  std::unique_ptr<SerialLine> inner_;
  std::optional<std::uint16_t> divisor_;
  std::optional<std::uint8_t> line_control_;
  std::optional<std::uint8_t> modem_control_;
  // Declared after inner_, from which the constructor initialises it; atomic because lost() reads
  // it without a lock.
  std::atomic<bool> down_;
};

}  // namespace

std::unique_ptr<SerialLine> make_reconnecting_line(std::string address, LineOpener opener,
                                                   SerialOpenResult first, Waker& waker,
                                                   int retry_ms) {
  return std::make_unique<ReconnectingLine>(std::move(address), std::move(opener),
                                            std::move(first.line), waker, retry_ms);
}

}  // namespace pc
