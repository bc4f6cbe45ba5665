#include "pc/serial/line_settings.hpp"

#include <cmath>

#include "pc/serial/serial_line.hpp"

namespace pc {

void apply_line_control(std::uint8_t line_control, LineSettings& settings) {
  // For example, 0x1B gives 5 + 3 = 8 data bits, one stop bit and even parity.
  settings.data_bits = 5 + (line_control & 0x03);
  settings.stop_bits = (line_control & 0x04) != 0 ? 2 : 1;
  if ((line_control & 0x08) == 0) {
    settings.parity = Parity::none;
  } else if ((line_control & 0x20) != 0) {  // stick parity
    settings.parity = (line_control & 0x10) != 0 ? Parity::space : Parity::mark;
  } else {
    settings.parity = (line_control & 0x10) != 0 ? Parity::even : Parity::odd;
  }
}

std::optional<std::uint32_t> baud_from_divisor(std::uint16_t divisor) {
  if (divisor == 0) return std::nullopt;
  static constexpr std::uint32_t standard[] = {50,   75,    110,   134,   150,   200,
                                               300,  600,   1200,  1800,  2400,  4800,
                                               9600, 19200, 38400, 57600, 115200};
  const double exact = static_cast<double>(uart::divisor_clock) / divisor;
  for (const std::uint32_t rate : standard) {
    // Divisor 767 gives about 150.2, within 1.5 of 150, so 150 is returned; divisor 7 gives about
    // 16457.1, matches nothing and is only rounded.
    if (std::abs(exact - rate) <= rate * 0.01) return rate;
  }
  return static_cast<std::uint32_t>(std::lround(exact));
}

std::optional<std::uint16_t> divisor_for_baud(std::uint32_t baud) {
  if (baud == 0 || uart::divisor_clock % baud != 0) return std::nullopt;
  const std::uint32_t divisor = uart::divisor_clock / baud;
  if (divisor > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(divisor);
}

}  // namespace pc
