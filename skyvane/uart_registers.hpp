#pragma once
// The UART and interrupt-controller state the viewer's driver programs. A serial
// line cannot be read back, so the driver keeps this model of the registers: what
// it found on opening, what it wrote since, and what it put back on restoring.

#include <cstdint>

namespace pc {
class LineHandler;
}

namespace skyvane {

struct UartRegisters {
  std::uint8_t modem_control = 0x00;
  std::uint8_t line_control = 0x03;
  // 2400 baud, as a BIOS leaves a port it set up at boot.
  std::uint8_t divisor_low = 0x30;
  std::uint8_t divisor_high = 0x00;
  std::uint8_t interrupt_enable = 0x00;
  // The 8259 mask register; bit 10h masks IRQ 4 (COM1), 08h IRQ 3 (COM2).
  std::uint8_t interrupt_mask = 0xB8;
  // Who receives the port's interrupt: the installed handler, or null for none.
  const pc::LineHandler* interrupt_vector = nullptr;

  std::uint16_t Divisor() const {
    return static_cast<std::uint16_t>(divisor_high << 8 | divisor_low);
  }
  bool operator==(const UartRegisters&) const = default;
};

}  // namespace skyvane
