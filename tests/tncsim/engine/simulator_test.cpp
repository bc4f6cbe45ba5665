/*
 * Checks two simulated TNCs joined by one engine, through the ports a program would use. The first
 * two tests call step themselves and move a virtual clock by hand, so each timed effect falls at a
 * known moment; the last starts the background thread and lets it do the stepping. The helpers
 * feed a port byte by byte and drain it until it has nothing more.
 */
#include "tncsim/engine/simulator.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "pc/clock/clock.hpp"

namespace tncsim {
namespace {

void write(TncPort& port, std::string_view text) {
  for (const char c : text) port.write(static_cast<std::uint8_t>(c));
}

std::string read(TncPort& port) {
  std::string text;
  std::array<std::uint8_t, 64> buffer{};
  while (const std::size_t n = port.read(buffer)) text.append(buffer.begin(), buffer.begin() + n);
  return text;
}

TEST(Simulator, PortsTalkThroughTheEngineOnTheClocksTime) {
  pc::VirtualClock clock;
  Simulator sim(clock, {.command_echo = true});
  ASSERT_EQ(sim.tnc_count(), 2);
  std::atomic<int> notified{0};
  sim.port(1).set_output_notify([&] { ++notified; });

  write(sim.port(0), "C N0CALL-2\r");
  EXPECT_EQ(read(sim.port(0)), "C N0CALL-2\r\n*** CONNECTED to N0CALL-2\r\n");
  EXPECT_EQ(notified.load(), 1);  // the far TNC's connect message
  write(sim.port(0), "\x03TRANS\r");
  // Throws away what the mode change printed, so that the later reads of port 0 show the escape
  // alone.
  read(sim.port(0));
  write(sim.port(0), "\x03\x03\x03");  // no silence before: data
  sim.step();
  EXPECT_EQ(notified.load(), 2);
  EXPECT_EQ(read(sim.port(1)), "*** CONNECTED to N0CALL-1\r\n\x03\x03\x03");

  // The escape, timed on the virtual clock.
  clock.advance_us(2'500'000);
  sim.step();
  // The third 0x03 is followed by only 275 ms here, too little silence to count; the second added
  // after the loop completes the escape.
  for (int i = 0; i < 3; ++i) {
    sim.port(0).write(0x03);
    clock.advance_us(275'000);
    sim.step();
  }
  EXPECT_EQ(read(sim.port(0)), "");
  clock.advance_us(1'000'000);
  sim.step();
  EXPECT_EQ(read(sim.port(0)), "\r\ncmd:");
  EXPECT_EQ(read(sim.port(1)), "");
}

TEST(Simulator, FaultSwitchesReachTheEngine) {
  pc::VirtualClock clock;
  Simulator sim(clock, {});
  EXPECT_TRUE(sim.port(0).cts());
  sim.set_cts_held_low(0, true);
  EXPECT_FALSE(sim.port(0).cts());
  EXPECT_TRUE(sim.port(0).can_take_byte());
  sim.set_cts_held_low(0, false);

  sim.set_air_rate(10);
  write(sim.port(0), "C N0CALL-2\rabcdefghij\r");
  read(sim.port(1));
  // At 10 bytes a second, half a second carries 5 of the 11 bytes; with the limit lifted the other
  // 6 come at the next step, though the clock stands still.
  clock.advance_us(500'000);
  sim.step();
  EXPECT_EQ(read(sim.port(1)).size(), 5u);
  sim.set_air_rate(0);
  sim.step();
  EXPECT_EQ(read(sim.port(1)), "fghij\r");
  sim.set_serial_loss_rate(1.0);
  write(sim.port(0), "lost\r");
  sim.step();
  EXPECT_EQ(read(sim.port(1)), "");
}

TEST(Simulator, BackgroundThreadStepsAndStops) {
  pc::VirtualClock clock;
  Simulator sim(clock, {});
  std::atomic<bool> notified{false};
  sim.port(0).set_output_notify([&] { notified = true; });
  sim.port(0).set_baud(9600);
  sim.start();
  sim.start();  // a second start is harmless
  sim.port(0).write('\r');
  clock.advance_us(100'000);
  // Real time bounds the wait, since the virtual clock moves only once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!notified && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sim.stop();
  EXPECT_TRUE(notified);
  EXPECT_EQ(read(sim.port(0)), "\r\ncmd:");
  sim.stop();
}

}  // namespace
}  // namespace tncsim
