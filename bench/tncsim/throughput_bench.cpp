// Bytes a second through the simulator with the air unlimited: transparent
// data from one TNC to the other, through the bare engine and through the
// thread-safe ports a byte at a time, and the WEFAX stream.

#include <benchmark/benchmark.h>

#include <array>
#include <string_view>

#include "pc/clock/clock.hpp"
#include "tncsim/engine/engine.hpp"
#include "tncsim/engine/simulator.hpp"

namespace {

// Bytes offered in one pass at most, and also the size of each read buffer, so one read can take a
// whole chunk.
constexpr std::size_t chunk_bytes = 4096;

// Connects and switches modes at time 0, advances to 1, then empties both outputs so that replies
// to the commands are not counted as moved data.
void enter_transparent(tncsim::Engine& engine) {
  engine.input(0, "C N0CALL-2\r\x03TRANS\r", 0);
  engine.input(1, "\x03TRANS\r", 0);
  engine.advance(1);
  std::array<std::uint8_t, 4096> sink{};
  while (engine.read(0, sink) > 0) {
  }
  while (engine.read(1, sink) > 0) {
  }
}

void BM_EngineTransparent(benchmark::State& state) {
  tncsim::Engine engine({});
  enter_transparent(engine);
  std::array<std::uint8_t, chunk_bytes> data{};
  // The cast wraps at 256, so the chunk holds the values 0 to 255 sixteen times over.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, chunk_bytes> got{};
  // Continues from the setup's advance to 1; the first pass feeds at 1 and advances to 2.
  std::uint64_t now = 1;
  std::size_t moved = 0;
  for (auto _ : state) {
    std::size_t sent = 0;
    while (sent < data.size() && engine.can_take_byte(0)) engine.input(0, data[sent++], now);
    engine.advance(++now);
    // Counts bytes that came out, not bytes offered, so input refused by a full TNC does not
    // inflate the rate.
    moved += engine.read(1, got);
  }
  benchmark::DoNotOptimize(got);
  state.SetBytesProcessed(static_cast<std::int64_t>(moved));
}
BENCHMARK(BM_EngineTransparent);

void BM_SimulatorPortsTransparent(benchmark::State& state) {
  pc::VirtualClock clock;
  tncsim::Simulator sim(clock, {});
  for (const char c : std::string_view("C N0CALL-2\r\x03TRANS\r")) {
    sim.port(0).write(static_cast<std::uint8_t>(c));
  }
  for (const char c : std::string_view("\x03TRANS\r")) {
    sim.port(1).write(static_cast<std::uint8_t>(c));
  }
  std::array<std::uint8_t, chunk_bytes> got{};
  sim.step();
  // Port 1 is read only once port 0 gives nothing; the loop ends when both are empty in the same
  // check.
  while (sim.port(0).read(got) > 0 || sim.port(1).read(got) > 0) {
  }
  std::size_t moved = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < chunk_bytes && sim.port(0).can_take_byte(); ++i) {
      sim.port(0).write(static_cast<std::uint8_t>(i));
    }
    clock.advance_us(1);
    sim.step();
    moved += sim.port(1).read(got);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(moved));
}
BENCHMARK(BM_SimulatorPortsTransparent);

void BM_EngineWefaxStream(benchmark::State& state) {
  tncsim::Engine engine({});
  engine.input(0, "WEFAX 1280\r", 0);
  std::array<std::uint8_t, chunk_bytes> got{};
  std::size_t moved = 0;
  // No input or advance happens here: the reads alone draw on the stream that the single command
  // started.
  for (auto _ : state) moved += engine.read(0, got);
  state.SetBytesProcessed(static_cast<std::int64_t>(moved));
}
BENCHMARK(BM_EngineWefaxStream);

}  // namespace
