// A program that polls the keyboard with nothing arriving: how much CPU it uses,
// and how soon a key pressed is seen. The keys come through a pipe that the
// front-end waits on, as a terminal's input would.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "pc/machine/machine.hpp"

namespace {

using steady = std::chrono::steady_clock;

// Only borrows the descriptor: it has no destructor to close it, and main closes both ends after
// the last use.
class PipeDisplay final : public pc::Display {
 public:
  explicit PipeDisplay(int fd) : fd_(fd) {}
  void present(const pc::Video&) override {}
  void pump(pc::Keyboard& keyboard) override {
    unsigned char bytes[64];
    // Reads until the pipe is empty, which a non-blocking descriptor reports as -1. On a blocking
    // one the read after the last key would hang the polling thread.
    for (;;) {
      const ssize_t n = ::read(fd_, bytes, sizeof bytes);
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) keyboard.push(pc::keystroke_for_char(bytes[i]));
    }
  }
  void wait(int timeout_ms, pc::Waker& waker) override {
    // Either a key byte or the waker ends the sleep early. The result is not needed, as pump()
    // finds out by reading whether keys are there.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {waker.fd(), POLLIN, 0}};
    ::poll(fds, 2, timeout_ms);
  }

 private:
  int fd_;
};

// User plus system time of the calling thread only, so both readings must be taken on the polling
// thread.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(steady::time_point start) {
  return std::chrono::duration<double>(steady::now() - start).count();
}

}  // namespace

int main() {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return 1;
  pc::RealClock clock;
  pc::Machine machine(pc::MachineOptions{}, clock, std::make_unique<PipeDisplay>(pipe_fds[0]));

  // Idle: poll for 3 seconds with nothing arriving.
  const auto idle_start = steady::now();
  const double cpu_start = cpu_seconds();
  std::uint64_t polls = 0;
  while (seconds_since(idle_start) < 3.0) {
    machine.keyboard.key_waiting();
    ++polls;
  }
  const double idle_cpu = cpu_seconds() - cpu_start;
  const double idle_wall = seconds_since(idle_start);
  // The poll count tells how long a call took on average: 3000 polls in 3 s would be 1 ms each.
  std::printf("idle polling: %.3f s CPU in %.3f s = %.3f%% of one core (%llu polls)\n", idle_cpu,
              idle_wall, 100.0 * idle_cpu / idle_wall, static_cast<unsigned long long>(polls));

  // Latency: a key every 20-80 ms from another thread; the polling loop notes when it sees it.
  constexpr int presses = 60;
  // Also the handshake between the threads: non-zero means a key is on its way, zero lets the
  // typist go on. With one key out at a time, each delay belongs to its own press.
  std::atomic<std::int64_t> sent_ns{0};
  std::thread typist([&] {
    for (int i = 0; i < presses; ++i) {
      // The pauses run from 20 to 80 ms: 20, 57, then 20 + 74 - 61 = 33. As 61 is prime, none
      // repeats within the 60 presses.
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + (i * 37) % 61));
      // Stored before the write, or the polling loop could see the key while the time is still
      // zero.
      sent_ns.store(steady::now().time_since_epoch().count());
      const char key = 'a';
      [[maybe_unused]] const auto n = ::write(pipe_fds[1], &key, 1);
      while (sent_ns.load() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  std::vector<double> latencies_us;
  while (static_cast<int>(latencies_us.size()) < presses) {
    if (!machine.keyboard.key_waiting()) continue;
    // Read before take(), so that removing the key does not count as delay.
    const auto seen_ns = steady::now().time_since_epoch().count();
    machine.keyboard.take();
    latencies_us.push_back(static_cast<double>(seen_ns - sent_ns.load()) / 1000.0);
    // Comes last, because it frees the typist to overwrite the time used just above.
    sent_ns.store(0);
  }
  typist.join();
  std::sort(latencies_us.begin(), latencies_us.end());
  // With 60 sorted values the median is index 30 and the 95th percentile index 60 * 95 / 100 = 57.
  std::printf("key to poll: median %.0f us, 95th %.0f us, max %.0f us over %d keys\n",
              latencies_us[latencies_us.size() / 2], latencies_us[latencies_us.size() * 95 / 100],
              latencies_us.back(), presses);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  return 0;
}
