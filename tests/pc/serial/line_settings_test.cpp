/*
 * Checks that UART line control values turn into data bits, stop bits and parity, and that
 * divisors turn into baud rates, each against a table.
 */
#include "pc/serial/line_settings.hpp"

#include <gtest/gtest.h>

namespace {

TEST(LineSettings, LineControlValues) {
  struct Case {
    std::uint8_t line_control;
    int data_bits, stop_bits;
    pc::Parity parity;
  };
  // 0x1E is binary 11110: the low two bits (2) give 5 + 2 = 7 data bits, bit 2 a second stop bit,
  // bit 3 switches parity on and bit 4 makes it even.
  const Case cases[] = {
      {0x03, 8, 1, pc::Parity::none}, {0x01, 6, 1, pc::Parity::none},
      {0x1E, 7, 2, pc::Parity::even}, {0x0B, 8, 1, pc::Parity::odd},
      {0x00, 5, 1, pc::Parity::none}, {0x43, 8, 1, pc::Parity::none},  // break bit ignored
      {0x2B, 8, 1, pc::Parity::mark}, {0x3B, 8, 1, pc::Parity::space},
  };
  for (const auto& c : cases) {
    pc::LineSettings settings;
    settings.baud = 4800;
    pc::apply_line_control(c.line_control, settings);
    EXPECT_EQ(settings.data_bits, c.data_bits) << int(c.line_control);
    EXPECT_EQ(settings.stop_bits, c.stop_bits) << int(c.line_control);
    EXPECT_EQ(settings.parity, c.parity) << int(c.line_control);
    EXPECT_EQ(settings.baud, 4800u) << "the rate is not part of the line control value";
  }
}

TEST(LineSettings, DivisorsGiveStandardRates) {
  // Each rate is 115200 / divisor as a whole number: 767 gives 150.2, so it reads as 150 just like
  // 768.
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {
      {1047, 110}, {767, 150}, {768, 150}, {384, 300},  {96, 1200}, {64, 1800}, {48, 2400},
      {24, 4800},  {12, 9600}, {6, 19200}, {1, 115200}, {7, 16457},  // not a standard rate
  };
  for (const auto& [divisor, baud] : cases) {
    EXPECT_EQ(pc::baud_from_divisor(divisor), baud) << divisor;
  }
  // Zero has no rate and must not be divided by.
  EXPECT_FALSE(pc::baud_from_divisor(0));
}

}  // namespace
