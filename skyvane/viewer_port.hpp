#pragma once
// The viewer's own serial driver: one line on COM1 or COM2 at fixed settings,
// received bytes moved into the 2048-byte ViewerRing by the line's reader thread
// (the receive interrupt), and polled sending with no hardware handshake.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/serial/line_events.hpp"
#include "pc/serial/serial_line.hpp"
#include "skyvane/poll_pacer.hpp"
#include "skyvane/uart_registers.hpp"
#include "skyvane/viewer_ring.hpp"

namespace skyvane {

// Opens COM port n (1-4); the machine's backends in the program, a fake in tests.
using LineOpener = std::function<pc::SerialOpenResult(int com_number)>;

class ViewerPort final : public pc::LineHandler {
 public:
  static constexpr std::uint8_t ModemControlOn = 0x0B;     // DTR, RTS and OUT2
  static constexpr std::uint8_t InterruptsReceive = 0x09;  // received data and modem status

  // found: the register state the driver finds on opening.
  ViewerPort(LineOpener opener, PollPacer& pacer, UartRegisters found = {});
  ~ViewerPort() override;
  ViewerPort(const ViewerPort&) = delete;
  ViewerPort& operator=(const ViewerPort&) = delete;

  // Port index 0 is COM1, 1 is COM2; any other index, or a line that cannot be
  // opened, leaves the port closed and OpenError() says why. A device or network
  // line that is not there yet is kept, programmed, and comes when it can: false
  // then too, with the reason.
  [[nodiscard]] bool PortOpen(int port_index, std::uint16_t divisor, std::uint8_t line_control);
  // Puts back what PortOpen found; nothing when the port is not open.
  void PortRestore();
  void PortPutChar(std::uint8_t byte);
  [[nodiscard]] bool PortCharReady() const { return ring_.has_unread(); }
  // Waits for a byte; a closed or lost port never brings one, so ask PortCharReady first.
  std::uint8_t PortGetChar();

  [[nodiscard]] bool IsOpen() const { return line_ != nullptr; }
  const std::string& OpenError() const { return open_error_; }
  std::string Describe() const;
  // Why the line went away, once; empty while it works.
  std::string TakeLostReason() { return line_events_.take_reason(); }
  // True once after a lost or missing line came back.
  [[nodiscard]] bool TakeBackNotice() { return line_events_.take_back_notice(); }

  const UartRegisters& Registers() const { return registers_; }
  const ViewerRing& Ring() const { return ring_; }
  // Bytes that found the ring full and were dropped since construction.
  std::uint64_t DroppedCount() const { return dropped_.load(); }

  // pc::LineHandler: the receive interrupt.
  void on_receive(std::uint8_t byte) override;
  void on_modem_status_change(std::uint8_t modem_status) override;
  void on_line_lost(const std::string& reason) override;
  void on_line_back() override;

 private:
  static std::uint8_t IrqMaskBit(int port_index) { return port_index == 0 ? 0x10 : 0x08; }

  LineOpener opener_;
  PollPacer& pacer_;
  std::unique_ptr<pc::SerialLine> line_;
  std::string open_error_;
  UartRegisters registers_;
  UartRegisters saved_;
  ViewerRing ring_;
  std::atomic<std::uint64_t> dropped_{0};
  pc::LineEvents line_events_;
};

}  // namespace skyvane
