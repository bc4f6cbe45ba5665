#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

// Sends n bytes through transparent mode from TNC 0 and returns what arrived.
std::string send_through(EngineFixture& f, std::size_t n) {
  f.connect_pair();
  f.type(0, "\x03TRANS\r");
  std::string sent;
  std::string got;
  for (std::size_t i = 0; i < n; ++i) {
    // The letter follows from the position, a to z and then a again, so a test can tell from the
    // index alone what should have arrived.
    const char b = static_cast<char>('a' + i % 26);
    sent.push_back(b);
    f.engine.input(0, static_cast<std::uint8_t>(b), f.now_us);
    // Bytes are put in without a look at CTS, so the air gets time after every 1000 of them and
    // the far screen is read; otherwise full buffers would drop bytes and be taken for the fault
    // under test.
    if (i % 1000 == 999) {
      f.wait_us(1000);
      got += f.shown(1);
    }
  }
  f.wait_us(1000);
  return got + f.shown(1);
}

TEST(Faults, LossDropsAboutTheGivenShareOfBytes) {
  EngineFixture f(SimulatorOptions{.serial_loss_rate = 0.1, .seed = 7});
  const std::string got = send_through(f, 20'000);
  // 20,000 bytes less a tenth are 18,000. The spread of such a count is about 42, so 400 is a wide
  // margin.
  EXPECT_NEAR(static_cast<double>(got.size()), 18'000.0, 400.0);
}

TEST(Faults, CorruptionChangesAboutTheGivenShareAndKeepsTheLength) {
  EngineFixture f(SimulatorOptions{.serial_corruption_rate = 0.05, .seed = 3});
  const std::string got = send_through(f, 20'000);
  // Must stop here on a wrong length, since the loop below compares by position.
  ASSERT_EQ(got.size(), 20'000u);
  int changed = 0;
  for (std::size_t i = 0; i < got.size(); ++i) changed += got[i] != static_cast<char>('a' + i % 26);
  EXPECT_NEAR(changed, 1000, 150);
}

TEST(Faults, SameSeedSameFaultsAndRatesCanBeSwitchedOff) {
  EngineFixture a(
      SimulatorOptions{.serial_loss_rate = 0.2, .serial_corruption_rate = 0.2, .seed = 11});
  EngineFixture b(
      SimulatorOptions{.serial_loss_rate = 0.2, .serial_corruption_rate = 0.2, .seed = 11});
  EXPECT_EQ(send_through(a, 3000), send_through(b, 3000));
  EngineFixture c(SimulatorOptions{.serial_loss_rate = 0.5, .serial_corruption_rate = 0.5});
  // Both rates go to 0 before any byte is sent, so not even the first ones may be hit.
  c.engine.set_serial_loss_rate(0);
  c.engine.set_serial_corruption_rate(0);
  std::string clean;
  for (std::size_t i = 0; i < 3000; ++i) clean.push_back(static_cast<char>('a' + i % 26));
  EXPECT_EQ(send_through(c, 3000), clean);
}

// Frames lost on the air are sent again: the far station sees every byte, in
// order, only later; with every frame lost the link breaks after the retries.
TEST(Faults, AirLossDelaysFramesAndTooManyRetriesBreakTheLink) {
  std::string clean;
  for (std::size_t i = 0; i < 3000; ++i) clean.push_back(static_cast<char>('a' + i % 26));
  EngineFixture lossy(SimulatorOptions{.air_loss_rate = 0.3, .air_retry_ms = 100, .seed = 5});
  lossy.connect_pair();
  lossy.type(0, "\x03TRANS\r");
  lossy.engine.input(0, clean, lossy.now_us);
  std::string got;
  int waits = 0;
  // At most 1000 waits of 10 ms: a link that stalls fails the comparison below instead of hanging
  // the test.
  while (got.size() < clean.size() && waits++ < 1000) {
    lossy.wait_us(10'000);
    got += lossy.shown(1);
  }
  EXPECT_EQ(got, clean);
  // 12 frames of 256 bytes, about a third of the sends lost and each loss 100 ms.
  EXPECT_GT(waits, 10);
  EXPECT_EQ(lossy.engine.peer(0), 1);

  EngineFixture dead(SimulatorOptions{.air_loss_rate = 1.0, .air_retries = 3, .air_retry_ms = 100});
  // The call gets through although every frame is lost, as peer(0) below shows; the loss only
  // tells once there is text to send.
  dead.connect_pair();
  dead.type(0, "hello\r");
  for (int i = 0; i < 3; ++i) {
    dead.wait_us(100'000);
    EXPECT_EQ(dead.engine.peer(0), 1) << "still retrying after " << i + 1;
  }
  // The three waits above used up the three retries; the fourth finds none left, and both ends
  // drop the link.
  dead.wait_us(100'000);
  EXPECT_EQ(dead.shown(0), std::string(no_answer_message) + std::string(disconnected_message));
  EXPECT_EQ(dead.shown(1), disconnected_message);
  EXPECT_EQ(dead.engine.peer(0), -1);
  EXPECT_EQ(dead.engine.peer(1), -1);
}

// A transfer runs with both TNCs transparent: when the air breaks under it, each
// leaves transparent mode and tells its computer, as of any disconnect.
TEST(Faults, ALinkThatBreaksUnderTransparentModeIsToldAndEndsIt) {
  EngineFixture f(SimulatorOptions{.air_loss_rate = 1.0, .air_retries = 2, .air_retry_ms = 100});
  f.connect_pair();
  f.type(0, "\x03TRANS\r");
  f.type(1, "\x03TRANS\r");
  f.shown(0);
  f.shown(1);
  ASSERT_EQ(f.engine.mode(0), TncMode::transparent);
  f.engine.input(0, std::string(600, 'x'), f.now_us);
  for (int i = 0; i < 10 && f.engine.peer(0) >= 0; ++i) f.wait_us(100'000);
  EXPECT_EQ(f.shown(0),
            std::string(no_answer_message) + std::string(disconnected_message) + "cmd:");
  EXPECT_EQ(f.shown(1), std::string(disconnected_message) + "cmd:");
  for (int tnc : {0, 1}) {
    EXPECT_EQ(f.engine.mode(tnc), TncMode::command) << tnc;
    EXPECT_EQ(f.engine.peer(tnc), -1) << tnc;
  }
  // In command mode again: a Return is a command line, not data for the air.
  EXPECT_EQ(f.type(1, "\r"), "\r\ncmd:");
}

TEST(Faults, CtsHeldLowWhileTheTncStillTakesBytes) {
  EngineFixture f;
  // Only the line is forced low. can_take_byte() still tells the true state, and typed bytes are
  // taken and answered as usual.
  f.engine.set_cts_held_low(0, true);
  EXPECT_FALSE(f.engine.cts(0));
  EXPECT_TRUE(f.engine.can_take_byte(0));
  EXPECT_EQ(f.type(0, "\r"), "\r\ncmd:");
  f.engine.set_cts_held_low(0, false);
  EXPECT_TRUE(f.engine.cts(0));
}

}  // namespace
}  // namespace tncsim
