// Figures of the terminal's converse loop on the real clock:
//  1. received bytes a second it shows, fed far faster than 19200 baud by a line
//     that obeys DTR/RTS flow control, with a check that no byte was lost;
//  2. CPU used while nothing arrives and no key is pressed;
//  3. delay from a key press (through a front-end's wait and pump) to its byte on the line.

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kestra/app/kestra.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/program_exit.hpp"
#include "tests/support/kestra_probe.hpp"

namespace {

using SteadyClock = std::chrono::steady_clock;

double SecondsSince(SteadyClock::time_point start) {
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A TNC that sends as fast as it may: its own thread delivers the bytes while the
// program keeps DTR and RTS up, and stops while they are down.
class FloodLine final : public pc::SerialLine {
 public:
  FloodLine(pc::Waker& waker, std::string stream) : waker_(waker), stream_(std::move(stream)) {}
  ~FloodLine() override { stop(); }

  std::string describe() const override { return "flood line"; }
  void start(pc::LineHandler& handler) override {
    handler_ = &handler;
    thread_ = std::thread([this] { Feed(); });
  }
  void stop() override {
    stopping_ = true;
    {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  void set_line_control(std::uint8_t) override {}
  void set_divisor(std::uint16_t) override {}
  void set_modem_control(std::uint8_t value) override {
    std::lock_guard lock(mutex_);
    const bool up = (value & (pc::uart::mcr_dtr | pc::uart::mcr_rts)) != 0;
    if (!up && receiving_) ++hold_offs;
    receiving_ = up;
    changed_.notify_all();
  }
  std::uint8_t modem_status() override { return pc::uart::msr_cts; }
  std::uint8_t line_status() override { return pc::uart::lsr_thr_empty; }
  void write_byte(std::uint8_t byte) override {
    if (on_write) on_write(byte);
  }
  bool lost() const override { return false; }

  void Begin() {
    std::lock_guard lock(mutex_);
    go_ = true;
    changed_.notify_all();
  }
  bool Done() const { return done_; }

  std::atomic<long> hold_offs{0};
  std::function<void(std::uint8_t)> on_write;

 private:
  void Feed() {
    std::size_t at = 0;
    while (!stopping_ && at < stream_.size()) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || (go_ && receiving_); });
      }
      // A burst, as a TNC sends a frame.
      const std::size_t end = std::min(stream_.size(), at + 256);
      {
        std::lock_guard lock(handler_lock());
        // A TNC that obeys RTS stops within a character or two of its drop.
        while (at < end && receiving_)
          handler_->on_receive(static_cast<std::uint8_t>(stream_[at++]));
      }
      waker_.notify();
    }
    done_ = true;
    waker_.notify();
  }

  pc::Waker& waker_;
  std::string stream_;
  pc::LineHandler* handler_ = nullptr;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<bool> receiving_{false};
  bool go_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> done_{false};
};

// Counts the numbered request lines handed over, and notices a gap.
class SequenceChecker final : public kestra::AutoReceiver {
 public:
  void AutoReceive(std::string_view line) override {
    const long number = std::stol(std::string(line.substr(3)));
    if (number != next) ++gaps;
    next = number + 1;
  }
  long next = 0;
  long gaps = 0;
};

// A front-end without a screen whose keys come from another thread: wait() blocks
// on its pipe and the machine's waker, pump() moves the keys into the keyboard.
class KeyFeedDisplay final : public pc::Display {
 public:
  KeyFeedDisplay() {
    if (::pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~KeyFeedDisplay() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  void present(const pc::Video&) override {}
  void pump(pc::Keyboard& keyboard) override {
    char drain[64];
    pollfd ready{pipe_[0], POLLIN, 0};
    while (::poll(&ready, 1, 0) > 0 && ::read(pipe_[0], drain, sizeof drain) > 0) {
    }
    std::lock_guard lock(mutex_);
    for (const std::uint16_t word : keys_) keyboard.push(word);
    keys_.clear();
  }
  void wait(int timeout_ms, pc::Waker& waker) override {
    pollfd fds[2] = {{pipe_[0], POLLIN, 0}, {waker.fd(), POLLIN, 0}};
    ::poll(fds, 2, timeout_ms);
  }
  void Press(std::uint16_t word) {
    {
      std::lock_guard lock(mutex_);
      keys_.push_back(word);
    }
    const char one = 1;
    if (::write(pipe_[1], &one, 1) != 1) std::perror("pipe");
  }

 private:
  int pipe_[2];
  std::mutex mutex_;
  std::deque<std::uint16_t> keys_;
};

// False when the stream did not get through in time.
bool ReceiveRate() {
  std::string stream;
  constexpr long lines = 40000;
  for (long n = 0; n < lines; ++n)
    stream += "~~\\" + std::to_string(n) + " the quick brown fox\r\n";

  pc::RealClock clock;
  pc::Machine machine(pc::MachineOptions{}, clock, nullptr);
  kestra::Kestra kestra(machine);
  testing_support::KestraProbe probe(kestra);
  SequenceChecker checker;
  probe.SetAutoReceiver(checker);
  auto line = std::make_unique<FloodLine>(machine.waker, stream);
  FloodLine* flood = line.get();
  probe.StartUp(std::move(line));

  const auto start = SteadyClock::now();
  flood->Begin();
  // Bounded: a receive path that stalls (the TNC held off for good) is reported, not waited for.
  constexpr double limit_seconds = 60.0;
  while ((!flood->Done() || probe.Com().CharAvailable()) && SecondsSince(start) < limit_seconds)
    probe.ConversePass();
  const double seconds = SecondsSince(start);
  if (!flood->Done() || probe.Com().CharAvailable()) {
    std::printf(
        "receive: TIMED OUT after %.0f s with %ld of %ld lines shown (modem control %02X)\n",
        seconds, checker.next, lines, probe.Com().ModemControl());
    return false;
  }

  std::printf("receive: %zu bytes in %.3f s = %.0f bytes/s (%.0f x 19200 baud's 1920 bytes/s)\n",
              stream.size(), seconds, static_cast<double>(stream.size()) / seconds,
              static_cast<double>(stream.size()) / seconds / 1920.0);
  std::printf("receive: flow control held the line off %ld times; lines %ld of %ld, gaps %ld%s\n",
              flood->hold_offs.load(), checker.next, lines, checker.gaps,
              checker.gaps == 0 && checker.next == lines ? " (no byte lost)" : " (BYTES LOST)");
  return true;
}

void IdleAndKeyDelay() {
  pc::RealClock clock;
  auto display = std::make_unique<KeyFeedDisplay>();
  KeyFeedDisplay* keys = display.get();
  pc::Machine machine(pc::MachineOptions{}, clock, std::move(display));
  kestra::Kestra kestra(machine);
  testing_support::KestraProbe probe(kestra);
  auto line = std::make_unique<FloodLine>(machine.waker, std::string());
  FloodLine* quiet = line.get();

  std::atomic<long long> pressed_ns{0};
  std::vector<double> delays_us;
  std::mutex delays_mutex;
  quiet->on_write = [&](std::uint8_t) {
    const long long now = SteadyClock::now().time_since_epoch().count();
    std::lock_guard lock(delays_mutex);
    delays_us.push_back(static_cast<double>(now - pressed_ns.load()) / 1000.0);
  };
  probe.StartUp(std::move(line));

  // Idle: nothing arrives, no key.
  const double idle_seconds = 3.0;
  const double cpu_before = CpuSeconds();
  const auto idle_start = SteadyClock::now();
  while (SecondsSince(idle_start) < idle_seconds) probe.ConversePass();
  const double idle_cpu = CpuSeconds() - cpu_before;
  const double wall = SecondsSince(idle_start);
  std::printf("idle: %.3f s CPU in %.3f s = %.2f%% of one core\n", idle_cpu, wall,
              100.0 * idle_cpu / wall);

  // Keys pressed from another thread while the loop idles.
  constexpr int presses = 200;
  std::atomic<bool> finished{false};
  std::thread typist([&] {
    for (int n = 0; n < presses; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + n % 7));
      pressed_ns = SteadyClock::now().time_since_epoch().count();
      keys->Press(pc::keystroke_for_char('k'));
      // The next press only once this one's byte is out (or after 100 ms).
      for (int wait = 0; wait < 2000; ++wait) {
        {
          std::lock_guard lock(delays_mutex);
          if (delays_us.size() > static_cast<std::size_t>(n)) break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    }
    finished = true;
  });
  while (!finished) probe.ConversePass();
  typist.join();
  std::sort(delays_us.begin(), delays_us.end());
  if (delays_us.empty()) {
    std::printf("key: no key reached the line\n");
    return;
  }
  std::printf("key to line: %zu presses, median %.0f us, 99th %.0f us, max %.0f us\n",
              delays_us.size(), delays_us[delays_us.size() / 2],
              delays_us[delays_us.size() * 99 / 100], delays_us.back());
}

}  // namespace

int main() {
  try {
    const bool received = ReceiveRate();
    IdleAndKeyDelay();
    if (!received) return 1;
  } catch (const pc::ProgramExit& exit) {
    std::printf("ended with code %d\n", exit.code);
    return 1;
  }
  return 0;
}
