// Bytes per second from a simulated TNC's WEFAX stream to a program, through the
// bridge and each backend (pty, RFC 2217), air rate unlimited and no pacing, and
// through the built-in backend, which keeps to the line's rate.
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "pc/serial/serial_line.hpp"
#include "tncsim/bridge.hpp"
#include "tncsim/engine/simulator.hpp"

namespace {

class CountingHandler final : public pc::LineHandler {
 public:
  // Runs while measure() sleeps, so on another thread; the counter is atomic because measure()
  // reads it as bytes still arrive.
  void on_receive(std::uint8_t) override { ++bytes; }
  void on_modem_status_change(std::uint8_t) override {}
  void on_line_lost(const std::string&) override {}
  std::atomic<std::uint64_t> bytes{0};
};

// Gives bytes per second over the sampling time, or 0 when the line can't be opened, so the
// remaining backends are still measured.
double measure(const std::string& address, pc::Clock& clock, double seconds) {
  pc::Waker waker;
  auto opened = pc::open_serial_line(address, clock, waker);
  if (!opened.line) {
    std::fprintf(stderr, "%s\n", opened.error.c_str());
    return 0;
  }
  CountingHandler handler;
  opened.line->start(handler);
  opened.line->set_divisor(1);
  opened.line->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  for (const char c : std::string("\x03\rWEFAX 1280\r")) {
    opened.line->write_byte(static_cast<std::uint8_t>(c));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the stream gets going
  // Bytes that came during the start-up pause are taken off: 1000 here and 24000 after 2 s make
  // 11500 bytes/s.
  const std::uint64_t start_bytes = handler.bytes;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // The measured time is the divisor because a sleep may last longer than asked.
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double rate = static_cast<double>(handler.bytes - start_bytes) / elapsed;
  opened.line->write_byte(0x03);
  // The line must stop before the return: the handler is declared after it and so is destroyed
  // first, while the line could still be calling it.
  opened.line->stop();
  return rate;
}

}  // namespace

int main(int argc, char** argv) {
  // Seconds for each of the three measurements, which run one after another.
  const double seconds = argc > 1 ? std::stod(argv[1]) : 2.0;
  const auto dir =
      std::filesystem::temp_directory_path() / ("serial_bench_" + std::to_string(getpid()));
  pc::RealClock clock;
  tncsim::SimulatorOptions options;
  options.tnc_count = 2;
  tncsim::Simulator simulator(clock, options);
  tncsim::BridgeOptions bridge_options;
  bridge_options.pty_dir = dir.string();
  // The process id spreads runs over base ports 17301 to 18300: id 4321 gives 17622, and the
  // client below connects to 17623.
  bridge_options.rfc2217_base_port = 17301 + getpid() % 1000;
  bridge_options.pacing = false;
  tncsim::Bridge bridge(simulator, bridge_options);
  if (const auto opened = bridge.open(); !opened) {
    std::fprintf(stderr, "%s\n", opened.error().c_str());
    return 1;
  }
  simulator.start();
  const int stop_fd = eventfd(0, EFD_CLOEXEC);
  // The bridge needs its own thread, since measure() blocks this one while the bytes must keep
  // flowing.
  std::thread bridge_thread([&] { bridge.run(stop_fd); });

  const double pty = measure((dir / "tnc1").string(), clock, seconds);
  const double rfc2217 =
      measure("rfc2217://127.0.0.1:" + std::to_string(bridge_options.rfc2217_base_port + 1), clock,
              seconds);
  // The built-in TNC always sends at the line's rate: divisor 1 is 115200 baud.
  const double sim = measure("sim", clock, seconds);
  std::printf("WEFAX stream, TNC to program, air rate unlimited, no pacing:\n");
  std::printf("  pty      %12.0f bytes/s\n", pty);
  std::printf("  rfc2217  %12.0f bytes/s\n", rfc2217);
  // The bound counts ten bits a byte, with start and stop bit: 115200 / 10 = 11520.
  std::printf("  sim      %12.0f bytes/s (paced at 115200 baud: at most 11520)\n", sim);

  // An eventfd takes a full 8-byte integer, and a nonzero one makes it readable, which is the
  // signal to end run(). The join comes before the simulator stops and the descriptor closes,
  // because the bridge thread uses both.
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stop_fd, &one, sizeof one);
  bridge_thread.join();
  simulator.stop();
  close(stop_fd);
  std::filesystem::remove_all(dir);
  return 0;
}
