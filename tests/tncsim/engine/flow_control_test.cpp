#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine_fixture.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

TEST(FlowControl, CtsDropsWhileTheInputBufferIsFullAndRisesAsItDrains) {
  // The buffer as set, and one below a packet raised to a packet: a smaller one
  // could never hold a whole converse line, and CTS would stay low.
  for (const auto& [asked, held] : {std::pair<std::size_t, std::size_t>{default_tnc_buffer, 4096},
                                    {1000, 1000},
                                    {10, smallest_tnc_buffer}}) {
    SCOPED_TRACE(asked);
    EngineFixture f(SimulatorOptions{.tnc_buffer = asked, .air_bytes_per_second = 1000});
    f.connect_pair();
    f.type(0, "\x03TRANS\r");
    std::size_t taken = 0;
    while (f.engine.cts(0) && taken < 100'000) {
      f.engine.input(0, 'x', f.now_us);
      ++taken;
    }
    EXPECT_EQ(taken, held);
    EXPECT_FALSE(f.engine.can_take_byte(0));
    f.wait_us(100'000);
    EXPECT_TRUE(f.engine.cts(0));
    // A computer that ignores CTS loses bytes but never grows the buffer.
    for (int i = 0; i < 100'000; ++i) f.engine.input(0, 'y', f.now_us);
    EXPECT_LE(f.engine.buffered_bytes(0), held + packet_length);
  }
}

// A picture's worth sent to a station that reads at 9600 baud over an air with
// no limit of its own: the sender is held to what the reader has taken plus
// the two TNCs' buffers, not handed the whole picture at once.
TEST(FlowControl, TheSendersCountFollowsWhatTheFarComputerRead) {
  constexpr std::size_t picture = 16384;
  for (const std::size_t buffer : {smallest_tnc_buffer, default_tnc_buffer}) {
    SCOPED_TRACE(buffer);
    EngineFixture f(SimulatorOptions{.tnc_buffer = buffer});
    f.connect_pair();
    f.type(0, "\x03TRANS\r");
    f.engine.set_baud(1, 9600);
    std::size_t sent = 0;
    std::size_t read = 0;
    bool held = false;
    for (int ms = 0; ms < 60'000 && read < picture; ++ms) {
      while (sent < picture && f.engine.cts(0)) {
        f.engine.input(0, static_cast<std::uint8_t>('a' + sent % 26), f.now_us);
        ++sent;
      }
      held = held || sent < picture;
      f.wait_us(1000);
      read += f.shown(1).size();
      ASSERT_LE(sent, read + 2 * buffer + packet_length) << "at " << ms << " ms";
    }
    EXPECT_TRUE(held) << "CTS never dropped";
    EXPECT_EQ(read, picture) << "the transfer did not go on";
  }
}

TEST(FlowControl, AReceiverThatStopsReadingHoldsTheSenderBack) {
  EngineFixture f;
  f.connect_pair();
  f.type(0, "\x03TRANS\r");
  f.engine.set_rts(1, false);
  std::size_t sent = 0;
  // Each round fills the input until CTS drops, then gives the air 1 ms to carry bytes on. The
  // loop ends when CTS stays low after a wait: the whole way to the reader is full.
  for (int round = 0; round < 100 && f.engine.cts(0); ++round) {
    while (f.engine.cts(0)) {
      // The low 8 bits of the count serve as data, so a lost or swapped byte shows up at its index
      // below.
      f.engine.input(0, static_cast<std::uint8_t>(sent), f.now_us);
      ++sent;
    }
    f.wait_us(1000);
  }
  EXPECT_FALSE(f.engine.cts(0));
  EXPECT_EQ(f.engine.readable(1), 0u);  // nothing while RTS is low
  f.engine.set_rts(1, true);
  std::string got;
  for (int round = 0; round < 1000 && got.size() < sent; ++round) {
    got += f.shown(1);
    f.wait_us(1000);
  }
  ASSERT_EQ(got.size(), sent);  // nothing lost on the way
  for (std::size_t i = 0; i < sent; ++i) {
    ASSERT_EQ(static_cast<std::uint8_t>(got[i]), static_cast<std::uint8_t>(i)) << i;
  }
}

TEST(FlowControl, BaudRatePacesBytesTowardTheComputer) {
  EngineFixture f;
  f.engine.set_baud(0, 9600);
  f.engine.input(0, "MAXUSERS\r", f.now_us);
  // No time has passed since the input, so at a set baud rate no byte is due yet.
  EXPECT_EQ(f.shown(0), "");
  std::string got;
  for (int ms = 0; ms < 10; ++ms) {
    f.wait_us(1000);
    got += f.shown(0);
  }
  EXPECT_EQ(got, "MAXUSERS\r");  // 960 bytes a second: 9 or so in 10 ms
  f.engine.set_rts(0, false);
  f.wait_us(100'000);
  EXPECT_EQ(f.shown(0), "");
  f.engine.set_rts(0, true);
  f.wait_us(100'000);
  // The rest waited while RTS was low. Its 21 bytes need about 22 ms at this rate, well within the
  // 100.
  EXPECT_EQ(f.shown(0), "\nMAXUSERS 10/10\r\ncmd:");
}

}  // namespace
}  // namespace tncsim
