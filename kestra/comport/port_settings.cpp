/*
 * Turns the serial settings into the divisor and line control byte that ComPort programs, and back
 * into the rate and letters shown to the operator. The functions share no state, and a setting
 * outside the known values falls to a default instead of failing.
 */
#include "kestra/comport/port_settings.hpp"

#include "pc/serial/line_settings.hpp"

namespace kestra {

std::uint16_t DivisorFor(std::uint16_t baud_rate) {
  switch (baud_rate) {
    case 110:
      return 0x0417;
    case 150:
      return 0x02FF;  // 767: the historical table value, kept for compatibility
    case 300:
      return 0x0180;
    case 1200:
      return 0x0060;
    case 1800:
      return 0x0040;
    case 2400:
      return 0x0030;
    case 4800:
      return 0x0018;
    case 9600:
      return 0x000C;
    case 19200:
      return 0x0006;
    default:
      return 0x0060;  // unknown rates run at 1200 baud
  }
}

// Each group adds to bits of its own, so adding acts like setting them. Seven data bits, two stop
// bits and even parity give 0x02 + 0x04 + 0x18 = 0x1E.
std::uint8_t LineControlFor(const PortSettings& settings) {
  std::uint8_t value = 0;
  switch (settings.data_bits) {
    case 5:
      break;
    case 6:
      value += 0x01;
      break;
    case 7:
      value += 0x02;
      break;
    default:
      value += 0x03;
      break;
  }
  if (settings.stop_bits == 2) value += 0x04;
  if (settings.parity == 1) {
    value += 0x18;
  } else if (settings.parity == 2) {
    value += 0x08;
  }
  return value;
}

std::uint32_t RunningRate(std::uint16_t baud_rate) {
  // Going through the divisor makes the fallback visible: 7200 is not in the table, gets 0x0060
  // and is reported as 1200.
  return pc::baud_from_divisor(DivisorFor(baud_rate)).value_or(baud_rate);
}

std::uint8_t RunningParityLetter(const PortSettings& settings) {
  if (settings.parity == 1) return 'E';
  if (settings.parity == 2) return 'O';
  return 'N';
}

std::uint8_t RunningStopBitsLetter(const PortSettings& settings) {
  return settings.stop_bits == 2 ? '2' : '1';
}

std::uint8_t RunningWordLengthLetter(const PortSettings& settings) {
  return settings.data_bits == 7 ? '7' : '8';
}

}  // namespace kestra
