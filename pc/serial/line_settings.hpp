#pragma once
// What a UART's line control value and divisor mean as line settings.

#include <cstdint>
#include <optional>

namespace pc {

enum class Parity { none, odd, even, mark, space };

struct LineSettings {
  std::uint32_t baud = 9600;
  int data_bits = 8;
  int stop_bits = 1;
  Parity parity = Parity::none;
  bool operator==(const LineSettings&) const = default;
};

// Data bits 5-8 (bits 0-1), two stop bits (bit 2), parity (bits 3-5). The break
// and divisor-latch bits are not line settings and are ignored here.
void apply_line_control(std::uint8_t line_control, LineSettings& settings);

// 115200 / divisor, snapped to the standard rate it stands for (767 is 150 baud,
// 1047 is 110); nullopt for divisor 0.
std::optional<std::uint32_t> baud_from_divisor(std::uint16_t divisor);

// The divisor that gives exactly baud (115200 / divisor, a whole divisor that fits
// the 16-bit latch); nullopt for a rate the UART cannot run at exactly.
std::optional<std::uint16_t> divisor_for_baud(std::uint32_t baud);

}  // namespace pc
