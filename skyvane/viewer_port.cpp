/*
 * Drives one serial line and keeps registers_ as a model of what was programmed. PortOpen saves
 * that model, programs the line and starts it with this object as handler; PortRestore undoes
 * both. Received bytes enter ring_ through on_receive and leave through PortGetChar.
 */
#include "skyvane/viewer_port.hpp"

#include <utility>

#include "pc/clock/clock.hpp"

namespace skyvane {

ViewerPort::ViewerPort(LineOpener opener, PollPacer& pacer, UartRegisters found)
    : opener_(std::move(opener)), pacer_(pacer), registers_(found), saved_(found) {}

ViewerPort::~ViewerPort() {
  PortRestore();
}

bool ViewerPort::PortOpen(int port_index, std::uint16_t divisor, std::uint8_t line_control) {
  // Restoring first brings registers_ back to the found state, so saved_ below does not record
  // this driver's own settings.
  if (IsOpen()) PortRestore();
  open_error_.clear();
  if (port_index != 0 && port_index != 1) {
    open_error_ = "no such port";
    return false;
  }
  pc::SerialOpenResult opened = opener_(port_index + 1);
  if (!opened.line) {
    open_error_ = opened.error.empty() ? "cannot be opened" : opened.error;
    return false;
  }
  line_ = std::move(opened.line);
  line_events_.clear_lost();
  saved_ = registers_;

  registers_.interrupt_vector = this;
  registers_.modem_control = ModemControlOn;
  line_->set_modem_control(ModemControlOn);
  registers_.divisor_low = static_cast<std::uint8_t>(divisor & 0xFF);
  registers_.divisor_high = static_cast<std::uint8_t>(divisor >> 8);
  line_->set_divisor(divisor);
  registers_.line_control = line_control;
  line_->set_line_control(line_control);
  registers_.interrupt_enable = InterruptsReceive;
  // Reading the modem status clears a pending change, as on the UART.
  [[maybe_unused]] const std::uint8_t modem_status = line_->modem_status();
  // For COM1 the default mask 0xB8 loses bit 0x10 and becomes 0xA8, which lets IRQ 4 through.
  registers_.interrupt_mask =
      static_cast<std::uint8_t>(registers_.interrupt_mask & ~IrqMaskBit(port_index));
  line_->start(*this);
  // If the opener returns a line together with an error text, the port is open and started
  // although the result is false.
  open_error_ = opened.error;
  return open_error_.empty();
}

void ViewerPort::PortRestore() {
  // Makes a repeated call harmless: both the end of Run and the destructor come here.
  if (!IsOpen()) return;
  {
    // The receive interrupt is off while the state goes back.
    std::lock_guard lock(line_->handler_lock());
    registers_ = saved_;
  }
  // Stopping the line puts the device's own settings and modem lines back.
  line_->stop();
  line_.reset();
}

void ViewerPort::PortPutChar(std::uint8_t byte) {
  if (!IsOpen()) return;
  while ((line_->line_status() & pc::uart::lsr_thr_empty) == 0) {
    // Gives the byte up once the line is lost, instead of waiting on for an empty transmit
    // register.
    if (line_events_.lost() || line_->lost()) return;
    pacer_.clock().sleep_us(PollPacer::EmptyPollUs);
  }
  line_->write_byte(byte);
}

std::uint8_t ViewerPort::PortGetChar() {
  // Blocks without a budget until a byte arrives, so TerminalLoop and TncDialogue ask
  // PortCharReady first.
  if (!ring_.has_unread()) {
    pacer_.Start();
    while (!ring_.has_unread()) pacer_.EmptyPoll([this] { return ring_.has_unread(); });
  }
  return ring_.take();
}

std::string ViewerPort::Describe() const {
  return line_ ? line_->describe() : std::string{};
}

void ViewerPort::on_receive(std::uint8_t byte) {
  // A byte the ring does not take is gone; only the count tells of it.
  if (!ring_.store(byte)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

void ViewerPort::on_modem_status_change(std::uint8_t) {}

void ViewerPort::on_line_back() {
  line_events_.note_back();
}

void ViewerPort::on_line_lost(const std::string& reason) {
  line_events_.note_lost(reason);
}

}  // namespace skyvane
