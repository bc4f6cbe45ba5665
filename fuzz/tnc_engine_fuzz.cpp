// The simulated TNCs, driven by a computer on TNC 0 whose bytes come from the input.
// Byte 0xFE starts an action (its next byte says which): time passing, the serial
// lines, the other TNC typing, a line typed many times over, the computer reading
// or not. Every other byte is typed into TNC 0.
//
// Checks after every step: each TNC's buffers within the engine's capacities,
// what is readable within the output capacity, never more read than readable,
// and the two ends of a link naming each other.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tncsim/engine/engine.hpp"

namespace {

constexpr std::uint8_t action_byte = 0xFE;
// What the engine says bounds each TNC: the computer's output queue, the air queue
// with one packet over (a computer that ignores CTS), the typed lines.
constexpr std::size_t buffer_bound = tncsim::output_capacity + tncsim::default_tnc_buffer +
                                     tncsim::packet_length + tncsim::command_line_capacity +
                                     tncsim::packet_length;

void fail(const char* what, int tnc, std::size_t detail) {
  std::fprintf(stderr, "tnc_engine: %s (TNC %d: %zu)\n", what, tnc, detail);
  std::abort();
}

class Driver {
 public:
  explicit Driver(tncsim::SimulatorOptions options) : engine_(options, now_us_) {}

  void type(int tnc, std::uint8_t byte) {
    engine_.input(tnc, byte, now_us_);
    check();
  }
  void type(int tnc, const std::string& text) {
    engine_.input(tnc, text, now_us_);
    check();
  }
  void wait_us(std::uint64_t duration_us) {
    now_us_ += duration_us;
    engine_.advance(now_us_);
    check();
  }
  void read(int tnc, std::size_t at_most) {
    const std::size_t readable = engine_.readable(tnc);
    // One byte more than is readable, so a read past it would show. The buffer is
    // kept from read to read: a read follows every typed byte.
    buffer_.resize(std::min(at_most, readable + 1));
    const std::size_t n = engine_.read(tnc, buffer_);
    if (n > at_most || n > readable) fail("read more than was readable", tnc, n);
    check();
  }
  tncsim::Engine& engine() { return engine_; }

 private:
  void check() const {
    for (int i = 0; i < engine_.tnc_count(); ++i) {
      const std::size_t held = engine_.buffered_bytes(i);
      if (held > buffer_bound) fail("buffers over their capacity", i, held);
      const std::size_t readable = engine_.readable(i);
      if (readable > tncsim::output_capacity) fail("output over its capacity", i, readable);
      const int peer = engine_.peer(i);
      if (peer >= engine_.tnc_count() || peer == i) fail("bad peer", i, peer);
      if (peer >= 0 && engine_.peer(peer) != i) fail("one-sided link", i, peer);
    }
  }

  std::uint64_t now_us_ = 1'000'000;
  tncsim::Engine engine_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The built-in chart, drawn once: drawing it is most of an engine's start-up.
  static const std::vector<tncsim::ScanLine> chart = tncsim::make_test_chart();
  tncsim::SimulatorOptions options;
  options.wefax_lines = chart;
  options.tnc_count = 2 + (data[0] & 1);
  options.air_bytes_per_second = (data[0] & 2) ? 120 : 0;
  options.serial_loss_rate = (data[0] & 4) ? 0.25 : 0;
  options.serial_corruption_rate = (data[0] & 8) ? 0.25 : 0;
  options.air_loss_rate = (data[0] & 4) ? 0.25 : 0;
  options.command_echo = (data[0] & 8) != 0;
  options.seed = data[1];
  Driver driver(options);
  tncsim::Engine& engine = driver.engine();
  if (data[0] & 0x10) engine.set_baud(0, 1200);
  if (data[0] & 0x20) engine.set_remote_echo(1, true);
  if (data[0] & 0x40) engine.set_remote_echo(0, true);

  bool reading = true;
  for (std::size_t i = 2; i < size; ++i) {
    if (data[i] != action_byte || i + 1 == size) {
      driver.type(0, data[i]);
      if (reading) driver.read(0, 64);
      continue;
    }
    const std::uint8_t action = data[++i];
    const std::uint8_t arg = action >> 3;
    switch (action & 7) {
      case 0:  // time: 0 to 31 times 10 ms, or a long silence
        driver.wait_us(arg == 31 ? 5'000'000 : std::uint64_t{arg} * 10'000);
        break;
      case 1:
        engine.set_rts(arg & 1, (arg & 2) != 0);
        break;
      case 2:
        engine.set_break(arg & 1, (arg & 2) != 0);
        engine.set_dtr(arg & 1, (arg & 4) == 0);
        break;
      case 3:
        engine.set_cts_held_low(arg & 1, (arg & 2) != 0);
        break;
      case 4:  // the other TNC's computer types a byte (or reads everything)
        if (i + 1 < size) driver.type(1, data[++i]);
        driver.read(1, (arg & 1) ? 1 << 20 : 0);
        break;
      case 5: {
        // The rest of the input up to the next action byte, typed 1 + arg * 64 times.
        std::size_t end = i + 1;
        while (end < size && data[end] != action_byte) ++end;
        const std::string line(reinterpret_cast<const char*>(data + i + 1), end - i - 1);
        // At most 4 KB a time, so one input stays fast: enough to fill the air buffer,
        // and a short command line typed over and over fills the output queue.
        const std::size_t times = std::min<std::size_t>(
            1 + std::size_t{arg} * 64, (1 << 12) / std::max<std::size_t>(line.size(), 1));
        for (std::size_t n = 0; n < times && !line.empty(); ++n) driver.type(0, line);
        i = end - 1;
        break;
      }
      case 6:
        reading = !reading;
        break;
      default:
        driver.read(0, arg == 31 ? 1 << 20 : std::size_t{arg} * 16);
        break;
    }
  }
  driver.wait_us(10'000'000);
  driver.read(0, 1 << 20);
  driver.read(1, 1 << 20);
  return 0;
}
