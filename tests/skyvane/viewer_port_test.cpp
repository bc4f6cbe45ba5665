/*
 * Checks the viewer's serial port driver on a fake line: what opening programs, what restoring
 * puts back, and how received bytes and a lost line reach the caller. Each test makes its own
 * ViewerPort on the fixture's record and pacer. The record shows what reached the line, and
 * Registers() shows the driver's model of the UART and interrupt state, so the two can be
 * compared.
 */
#include "skyvane/viewer_port.hpp"

#include <gtest/gtest.h>

#include "pc/clock/clock.hpp"
#include "pc/clock/waker.hpp"
#include "tests/skyvane/opener_for.hpp"

namespace skyvane {
namespace {

using testing_support::LineRecord;
using testing_support::OpenerFor;

class ViewerPortTest : public ::testing::Test {
 protected:
  pc::VirtualClock clock_;
  pc::Waker waker_;
  PollPacer pacer_{clock_, waker_};
  LineRecord record_;
};

TEST_F(ViewerPortTest, OpenProgramsTheLineAndTheRegisterModel) {
  ViewerPort port(OpenerFor(record_), pacer_);
  ASSERT_TRUE(port.PortOpen(0, 12, 0x03));
  // On a PC UART 0x0B raises DTR, RTS and OUT2; OUT2 lets the interrupt through to the bus.
  EXPECT_EQ(record_.modem_control_history, std::vector<std::uint8_t>{0x0B});
  EXPECT_EQ(record_.divisor_history, std::vector<std::uint16_t>{12});
  EXPECT_EQ(record_.line_control_history, std::vector<std::uint8_t>{0x03});
  EXPECT_EQ(record_.modem_status_reads, 1);
  EXPECT_TRUE(record_.started);
  EXPECT_TRUE(record_.written.empty());

  const UartRegisters& now = port.Registers();
  EXPECT_EQ(now.modem_control, 0x0B);
  EXPECT_EQ(now.Divisor(), 12);
  EXPECT_EQ(now.line_control, 0x03);
  EXPECT_EQ(now.interrupt_enable, 0x09);
  // COM1 uses IRQ 4, so only bit 4 is cleared: B8h becomes A8h.
  EXPECT_EQ(now.interrupt_mask, 0xB8 & ~0x10);
  EXPECT_EQ(now.interrupt_vector, &port);
}

TEST_F(ViewerPortTest, RestoreGivesBackExactlyWhatOpenFound) {
  pc::VirtualClock other_clock;
  PollPacer other_pacer(other_clock, waker_);
  // Never opened; its address merely serves as an interrupt vector that differs from the port
  // under test.
  ViewerPort previous_owner(OpenerFor(record_), other_pacer);
  struct Case {
    int port_index;
    int com_number;
    std::uint8_t unmasked;
  };
  // Starting from FCh, COM1 clears bit 4 and gives ECh, while COM2 on IRQ 3 clears bit 3 and gives
  // F4h.
  for (const Case c : {Case{0, 1, 0xEC}, Case{1, 2, 0xF4}}) {
    const UartRegisters found{0x03, 0x1B, 0x80, 0x01, 0x05, 0xFC, &previous_owner};
    int opened_com = 0;
    ViewerPort port(
        [&](int com) {
          opened_com = com;
          return OpenerFor(record_)(com);
        },
        pacer_, found);
    ASSERT_TRUE(port.PortOpen(c.port_index, 12, 0x03));
    EXPECT_EQ(opened_com, c.com_number);
    EXPECT_EQ(port.Registers().interrupt_mask, c.unmasked);
    // Proves that opening changed the registers, since otherwise the comparison after restoring
    // would show nothing.
    EXPECT_NE(port.Registers(), found);

    port.PortRestore();
    EXPECT_EQ(port.Registers(), found) << "port index " << c.port_index;
    EXPECT_TRUE(record_.stopped);
    EXPECT_FALSE(port.IsOpen());
    // Both cases share the record, so a flag left set would let the second pass without stopping
    // its line.
    record_.stopped = false;
  }
}

TEST_F(ViewerPortTest, ReceivedBytesReachTheRingInOrder) {
  ViewerPort port(OpenerFor(record_), pacer_);
  ASSERT_TRUE(port.PortOpen(0, 12, 0x03));
  EXPECT_FALSE(port.PortCharReady());
  record_.receive("ab\r");
  ASSERT_TRUE(port.PortCharReady());
  EXPECT_EQ(port.PortGetChar(), 'a');
  EXPECT_EQ(port.PortGetChar(), 'b');
  EXPECT_EQ(port.PortGetChar(), '\r');
  EXPECT_FALSE(port.PortCharReady());
  record_.receive(std::string(2050, 'y'));
  // The ring was empty, so 2050 bytes fill its 2047 places and the last 3 are counted as dropped.
  EXPECT_EQ(port.Ring().unread_count(), 2047);
  EXPECT_EQ(port.DroppedCount(), 3u);
  port.PortPutChar('x');
  EXPECT_EQ(record_.written, "x");
}

TEST_F(ViewerPortTest, APortThatCannotBeOpenedStaysClosedAndHarmless) {
  bool asked = false;
  ViewerPort refused(
      [&](int) {
        asked = true;
        return pc::SerialOpenResult{nullptr, "no such device"};
      },
      pacer_);
  // Index 2 is turned down before the opener is asked; index 0 gets as far as the opener, whose
  // error is kept.
  EXPECT_FALSE(refused.PortOpen(2, 12, 0x03));
  EXPECT_FALSE(asked);
  EXPECT_FALSE(refused.PortOpen(0, 12, 0x03));
  EXPECT_TRUE(asked);
  EXPECT_EQ(refused.OpenError(), "no such device");
  EXPECT_FALSE(refused.IsOpen());
  EXPECT_EQ(refused.Registers(), UartRegisters{});
  refused.PortPutChar('x');
  EXPECT_FALSE(refused.PortCharReady());
  // Restoring a port that never opened must also be harmless.
  refused.PortRestore();
}

TEST_F(ViewerPortTest, ALostLineIsReportedOnce) {
  ViewerPort port(OpenerFor(record_), pacer_);
  ASSERT_TRUE(port.PortOpen(0, 12, 0x03));
  EXPECT_EQ(port.TakeLostReason(), "");
  port.on_line_lost("device unplugged");
  EXPECT_EQ(port.TakeLostReason(), "device unplugged");
  // Taking the reason clears it, so a caller that polls reports the loss once.
  EXPECT_EQ(port.TakeLostReason(), "");
}

}  // namespace
}  // namespace skyvane
