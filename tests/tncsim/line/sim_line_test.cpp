/*
 * Drives the simulated serial line from the program's side: a test writes bytes, the line's reader
 * thread hands the answers to the handler, and the test compares the text collected. The line
 * keeps time by a VirtualClock that moves only when a test advances it, through expect_end or
 * directly. Speeds are thus measured in clock time, while settle gives the thread real time to
 * catch up.
 */
#include "tncsim/line/sim_line.hpp"

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace pc {
namespace {

using testing_support::RecordingHandler;

class SimLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line = tncsim::make_sim_line(clock, waker);
    // Divisor 12 of the PC's 115200 gives 9600 baud; 0x03 is 8 data bits, no parity and 1 stop
    // bit, so ten bits a character with the start bit.
    line->set_divisor(12);
    line->set_line_control(0x03);
    line->set_modem_control(uart::mcr_dtr | uart::mcr_rts | uart::mcr_out2);
    line->start(handler);
  }
  void TearDown() override { line->stop(); }

  void send(std::string_view text) {
    for (const char c : text) line->write_byte(static_cast<std::uint8_t>(c));
  }
  bool expect_end(const std::string& text) {
    // Each tick lets 10 ms pass, the time of 9.6 characters at divisor 12.
    return handler.wait_for_end(text, [this] { clock.advance_us(10'000); });
  }
  // Lets the line settle: real time passes, the virtual clock stands still.
  void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

  VirtualClock clock;
  Waker waker;
  RecordingHandler handler;
  // Declared last and so destroyed first, while the clock, waker and handler it was given still
  // exist.
  std::unique_ptr<SerialLine> line;
};

TEST_F(SimLineTest, AnswersLikeATncAndWakesTheProgram) {
  EXPECT_EQ(line->describe(), "built-in TNC");
  EXPECT_TRUE(line->modem_status() & uart::msr_cts);
  EXPECT_TRUE(line->line_status() & uart::lsr_thr_empty);
  // Clears earlier wake-ups, so that the poll below can only be satisfied by one that comes after
  // this point.
  waker.drain();
  send("\r");
  ASSERT_TRUE(expect_end("\r\ncmd:")) << handler.received_text();
  // The reader thread notifies right after the handler returns.
  pollfd fd{waker.fd(), POLLIN, 0};
  EXPECT_EQ(poll(&fd, 1, 5000), 1);

  // The echo station answers what it is sent, under a call of its own.
  send("STATIONS\r");
  ASSERT_TRUE(
      expect_end("ECHO  echo station: sends back every line\r\n"
                 "PIXSTN  picture station: stores a picture sent with Alt-F1, sends one "
                 "on SEND\r\ncmd:"))
      << handler.received_text();
  send("CONNECT ECHO\r");
  ASSERT_TRUE(expect_end("*** CONNECTED to ECHO\r\n")) << handler.received_text();
  send("hello\r");
  ASSERT_TRUE(
      expect_end("\r\n"
                 "hello\r"))
      << handler.received_text();
  // Two literals, because a hex escape takes every hex digit after it: "\x03D" would be one
  // character, not Ctrl-C and a D.
  send(
      "\x03"
      "D\r");
  ASSERT_TRUE(expect_end("*** DISCONNECTED\r\ncmd:")) << handler.received_text();
}

TEST_F(SimLineTest, RtsLowStopsTheTncAndTheDivisorSetsThePace) {
  // Lowered from inside the handler, as the receive interrupt does it.
  handler.on_byte = [this](std::uint8_t byte) {
    if (byte == ':') line->set_modem_control(uart::mcr_out2);
  };
  send("\r\rMAXUSERS\r");
  ASSERT_TRUE(expect_end("cmd:"));
  // One second of clock time, enough for 960 characters at 9600 baud, so an answer not held back
  // would show.
  for (int i = 0; i < 20; ++i) clock.advance_us(50'000), settle();
  EXPECT_EQ(handler.received_text(), "\r\ncmd:");
  // Removed before RTS rises, or the colon of the second prompt would lower it again ahead of the
  // MAXUSERS answer.
  handler.on_byte = nullptr;
  line->set_modem_control(uart::mcr_dtr | uart::mcr_rts | uart::mcr_out2);
  ASSERT_TRUE(expect_end("MAXUSERS 10/10\r\ncmd:")) << handler.received_text();

  // 1200 baud: 120 bytes in a second of the clock.
  line->set_divisor(96);
  send("WEFAX 1280\r");
  settle();
  const std::size_t before = handler.received_text().size();
  clock.advance_us(1'000'000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits in real time for the bytes the second allows; settle then lets in any surplus, which the
  // upper bound would catch.
  while (handler.received_text().size() < before + 119 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  settle();
  const std::size_t arrived = handler.received_text().size() - before;
  EXPECT_GE(arrived, 119u);
  EXPECT_LE(arrived, 121u);
  send("\x03");
  settle();
  clock.advance_us(100'000);
  settle();
  const std::size_t stopped = handler.received_text().size();
  send("\r");
  ASSERT_TRUE(expect_end("\r\ncmd:"));
  EXPECT_EQ(handler.received_text().size(), stopped + 6);  // nothing of the picture after Ctrl-C
}

TEST_F(SimLineTest, BreakIsHarmlessAndStopEndsDelivery) {
  line->set_line_control(0x03 | uart::lcr_break);
  line->set_line_control(0x03);
  send("\r");
  ASSERT_TRUE(expect_end("\r\ncmd:"));
  line->stop();
  // A second stop must do no harm; TearDown adds a third.
  line->stop();
  const std::string seen = handler.received_text();
  send("\r");
  for (int i = 0; i < 5; ++i) clock.advance_us(100'000), settle();
  EXPECT_EQ(handler.received_text(), seen);
}

}  // namespace
}  // namespace pc
