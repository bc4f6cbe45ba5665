/*
 * Runs a serial line on a real terminal device: the slave side of a pseudo-terminal, with the test
 * playing the remote end on the master. Bytes written to the master reach the line's handler once
 * start() has been called, and write_byte() sends bytes back the other way. Settings made through
 * UART-style registers are checked by reading the terminal's attributes through the master.
 * Further tests cover the loss of the far end, holding off input with RTS, and opens that must
 * fail.
 */
#include "pc/serial/device_line.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "pc/clock/waker.hpp"
#include "pc/serial/tty_settings.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace {

using testing_support::Bytes;

// The far end of a pty pair: the test holds the master, the line opens the slave.
class PtyPair : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal, which would
    // let it send signals here.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    // The slave cannot be opened until the master has been unlocked, so this comes before any
    // open_line().
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
  }
  void TearDown() override { close_master(); }
  // Setting master_ to -1 makes a second call harmless: a test may close the far end early, and
  // TearDown() calls this again.
  void close_master() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  void write_master(const Bytes& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Bytes may arrive in several pieces, so this reads until it has enough. Five seconds without
  // data end it with a short result, so the caller's comparison fails and the test does not hang.
  Bytes read_master(std::size_t count) {
    Bytes got;
    while (got.size() < count) {
      pollfd entry{master_, POLLIN, 0};
      if (poll(&entry, 1, 5000) != 1) break;
      std::uint8_t buffer[512];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.insert(got.end(), buffer, buffer + n);
    }
    return got;
  }
  // The slave's attributes, as seen through the master.
  termios slave_attributes() {
    termios attributes{};
    EXPECT_EQ(tcgetattr(master_, &attributes), 0);
    return attributes;
  }
  // ASSERT macros cannot be used in a function that returns a value, so a failed open comes back
  // as null and each caller asserts on it before going on.
  std::unique_ptr<pc::SerialLine> open_line() {
    auto result = pc::open_device_line(slave_path_, waker_);
    EXPECT_TRUE(result.line) << result.error;
    return std::move(result.line);
  }

  int master_ = -1;
  std::string slave_path_;
  // The line uses the waker and the handler, so both must outlive it. They belong to the fixture,
  // while the line is a local of the test body and is destroyed first.
  pc::Waker waker_;
  testing_support::RecordingHandler handler_;
};

TEST_F(PtyPair, RawBytesBothWaysAndCtsOn) {
  auto line = open_line();
  ASSERT_TRUE(line);
  EXPECT_EQ(line->describe(), slave_path_);
  line->start(handler_);
  // Bytes a cooked terminal would change or act on: CR, LF, Ctrl-C, Ctrl-S/Q, DEL, 0, FF.
  const Bytes awkward{'c', 'm', 'd', ':', 0x0D, 0x0A, 0x03, 0x13, 0x11, 0x7F, 0x00, 0xFF, 0x04};
  write_master(awkward);
  EXPECT_EQ(handler_.wait_bytes(awkward.size()), awkward);
  for (const auto byte : awkward) line->write_byte(byte);
  EXPECT_EQ(read_master(awkward.size()), awkward);
  EXPECT_NE(line->modem_status() & pc::uart::msr_cts, 0) << "a pty has no modem lines";
  EXPECT_NE(line->line_status() & pc::uart::lsr_thr_empty, 0);
  line->set_modem_control(pc::uart::mcr_out2);  // no modem lines: nothing to do, no failure
  EXPECT_NE(line->modem_status() & pc::uart::msr_cts, 0);
  EXPECT_FALSE(line->lost());
}

TEST_F(PtyPair, SettingsAppliedAndPutBackAtClose) {
  // Taken before the line opens the device, as the reference for what stop() has to put back.
  const termios before = slave_attributes();
  ASSERT_NE(before.c_lflag & ICANON, 0u) << "a new pty starts cooked";
  auto line = open_line();
  ASSERT_TRUE(line);
  const termios raw = slave_attributes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
  EXPECT_EQ(raw.c_cflag & CRTSCTS, 0u);

  // The rate is 115200 divided by the divisor, and 12 gives exactly 9600. Uneven results go to the
  // standard rate beside them: 115200 / 767 is about 150.2 and becomes B150, 115200 / 1047 is
  // about 110.03 and becomes B110.
  const std::pair<std::uint16_t, speed_t> rates[] = {{12, B9600}, {24, B4800},  {96, B1200},
                                                     {767, B150}, {1047, B110}, {6, B19200}};
  for (const auto& [divisor, speed] : rates) {
    line->set_divisor(divisor);
    const termios now = slave_attributes();
    EXPECT_EQ(cfgetospeed(&now), speed) << "divisor " << divisor;
  }
  line->set_divisor(7);  // 16457 baud: only termios2 can say it
  EXPECT_EQ(pc::tty::output_baud(master_), 16457u);

  // A pty keeps stop bits and the odd-parity flag (it drops PARENB and CS7).
  line->set_line_control(0x07);
  // In the line control value, bit 2 asks for a second stop bit, so 0x07 is eight data bits with
  // two stops. 0x0B clears that bit and sets bit 3 for parity; with bit 4 clear the parity is odd.
  EXPECT_NE(slave_attributes().c_cflag & CSTOPB, 0u);
  line->set_line_control(0x0B);
  EXPECT_EQ(slave_attributes().c_cflag & CSTOPB, 0u);
  EXPECT_NE(slave_attributes().c_cflag & PARODD, 0u);
  line->set_line_control(0x03 | pc::uart::lcr_break);  // break on a pty: accepted, no effect
  line->set_line_control(0x03);
  EXPECT_EQ(slave_attributes().c_cflag & (PARODD | CSTOPB), 0u);

  line->stop();
  const termios after = slave_attributes();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  line->stop();  // idempotent
}

TEST_F(PtyPair, LineLostWhenTheFarEndCloses) {
  auto line = open_line();
  ASSERT_TRUE(line);
  line->start(handler_);
  write_master({'h', 'i'});
  // Waiting for both bytes before closing keeps their delivery from racing with the hang-up.
  ASSERT_EQ(handler_.wait_bytes(2).size(), 2u);
  close_master();
  const auto reasons = handler_.wait_lost();
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find(slave_path_), std::string::npos) << reasons[0];
  EXPECT_TRUE(line->lost());
  // A lost line takes writes without blocking and without failing.
  for (int i = 0; i < 100; ++i) line->write_byte('x');
  EXPECT_NE(line->line_status() & pc::uart::lsr_thr_empty, 0);
  line->stop();
  EXPECT_EQ(handler_.wait_lost().size(), 1u) << "told once";
}

// Plays the program's receive interrupt: drops RTS once it holds `limit` unread bytes.
class HoldingOffHandler final : public pc::LineHandler {
 public:
  explicit HoldingOffHandler(std::size_t limit) : limit_(limit) {}
  // Must be called before the line starts, because on_receive() uses line_ without checking it.
  void attach(pc::SerialLine& line) { line_ = &line; }
  void on_receive(std::uint8_t byte) override {
    recorder.on_receive(byte);
    // Runs inside the line's own receive callback, so the line has to accept set_modem_control()
    // from there. Leaving only OUT2 set drops RTS. The test for equality makes this happen once:
    // with a limit of 100, byte 101 and later ones leave RTS as the test has set it.
    if (++count_ == limit_) line_->set_modem_control(pc::uart::mcr_out2);
  }
  void on_modem_status_change(std::uint8_t status) override {
    recorder.on_modem_status_change(status);
  }
  void on_line_lost(const std::string& reason) override { recorder.on_line_lost(reason); }
  testing_support::RecordingHandler recorder;

 private:
  std::size_t limit_;
  std::size_t count_ = 0;
  pc::SerialLine* line_ = nullptr;
};

TEST_F(PtyPair, RtsLowStopsTakingBytesUntilItRisesAgain) {
  auto line = open_line();
  ASSERT_TRUE(line);
  HoldingOffHandler handler(100);
  handler.attach(*line);
  // RTS is raised before start(), so that the first bytes are let in and only the handler's drop
  // stops them.
  line->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  line->start(handler);
  Bytes sent(3000);
  // The values wrap at 256, so byte 37 is 259 - 256 = 3. As 7 is odd, all 256 values appear before
  // the pattern repeats, and a lost or swapped byte shows up in the comparison.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
  write_master(sent);
  ASSERT_EQ(handler.recorder.wait_bytes(100).size(), 100u);
  // Gives the line time to deliver a 101st byte if it wrongly went on reading. Asking for 0 bytes
  // afterwards returns what has been recorded so far.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(handler.recorder.wait_bytes(0).size(), 100u) << "nothing taken while RTS is low";
  line->set_modem_control(pc::uart::mcr_dtr | pc::uart::mcr_rts | pc::uart::mcr_out2);
  EXPECT_EQ(handler.recorder.wait_bytes(sent.size()), sent) << "the rest follows, in order";
  line->stop();
}

TEST_F(PtyPair, ASecondOpenIsRefusedWhileTheFirstHoldsTheDevice) {
  // All three opens use the same options, so the outcome depends only on whether the first line
  // still holds the device.
  const pc::DeviceOpenOptions no_lock_files{{}};
  auto first = pc::open_device_line(slave_path_, waker_, no_lock_files);
  ASSERT_TRUE(first.line) << first.error;
  const auto second = pc::open_device_line(slave_path_, waker_, no_lock_files);
  EXPECT_FALSE(second.line);
  EXPECT_EQ(second.failure, pc::OpenFailure::in_use);
  EXPECT_EQ(second.error, slave_path_ + " is in use by another program");
  // Destroying the line must be enough to release the device, with no stop() call beforehand.
  first.line.reset();  // closed: free again
  EXPECT_TRUE(pc::open_device_line(slave_path_, waker_, no_lock_files).line);
}

TEST(DeviceLineErrors, NameThePathAndTheReason) {
  pc::Waker waker;
  const auto missing = pc::open_device_line("/dev/ttyNOSUCH9", waker);
  EXPECT_FALSE(missing.line);
  EXPECT_EQ(missing.error, "/dev/ttyNOSUCH9: No such file or directory");
  // /dev/null exists and can be opened, so this one gets past the open and is refused for not
  // being a terminal.
  const auto not_a_tty = pc::open_device_line("/dev/null", waker);
  EXPECT_FALSE(not_a_tty.line);
  EXPECT_EQ(not_a_tty.error, "/dev/null: not a serial device");
}

}  // namespace
