#include "kestra/comport/com_port.hpp"

#include <mutex>
#include <utility>

namespace kestra {

namespace {
constexpr std::uint8_t ModemControlClosed = 0x00;
}

ComPort::ComPort(pc::Machine& machine) : machine_(machine) {}

ComPort::~ComPort() {
  ClosePort();
}

void ComPort::OpenPort() {
  ClosePort();
  ResetRing();
  pc::SerialOpenResult result = machine_.open_com(Settings.port_number);
  const std::string error = result.error.empty()
                                ? "COM" + std::to_string(Settings.port_number) + " cannot be opened"
                                : result.error;
  if (!result.line) {
    open_error_ = error;
    open_failure_ = result.failure;
    return;
  }
  OpenPortOn(std::move(result.line));
  // A line that is not there yet: programmed, and open once it comes.
  if (result.failure != pc::OpenFailure::none) {
    open_error_ = error;
    open_failure_ = result.failure;
  }
}

void ComPort::OpenPortOn(std::unique_ptr<pc::SerialLine> line) {
  ClosePort();
  ResetRing();
  if (!line) {
    open_error_ = "no line";
    return;
  }
  line_ = std::move(line);
  open_error_.clear();
  open_failure_ = pc::OpenFailure::none;
  lost_.store(false);
  ProgramLine();
  line_->start(*this);
}

void ComPort::ProgramLine() {
  // The divisor latch sequence of the UART is the line's set_divisor here.
  line_->set_divisor(DivisorFor(Settings.baud_rate));
  line_control_ = LineControlFor(Settings);
  line_->set_line_control(line_control_);
  WriteModemControl(ModemControlReceiving);
  held_off_.store(false);
  receive_enabled_.store(true);
  // Clear whatever condition is pending, then raise the lines once more.
  (void)line_->modem_status();
  (void)line_->line_status();
  WriteModemControl(ModemControlReceiving);
}

void ComPort::ClosePort() {
  if (!line_) return;
  const bool was_lost = lost_.load() || line_->lost();
  if (!was_lost) WriteModemControl(ModemControlClosed);
  line_->stop();  // no handler call runs after this, so lost_reason_ is settled
  if (lost_.load()) {
    open_error_ = OpenError();
  } else if (was_lost || line_->lost()) {
    open_error_ = "line lost";
  }
  lost_.store(false);
  line_.reset();
  modem_control_.store(ModemControlClosed);
}

bool ComPort::IsOpen() const {
  return line_ != nullptr && !lost_.load() && !line_->lost();
}

std::string ComPort::Describe() const {
  return line_ ? line_->describe() : "not open";
}

std::string ComPort::OpenError() const {
  if (!lost_.load()) return open_error_;
  std::lock_guard lock(lost_mutex_);
  return lost_reason_;
}

bool ComPort::Usable() {
  // A lost line stays with the port: it comes back by itself where it can.
  return line_ != nullptr && !lost_.load() && !line_->lost();
}

void ComPort::ResetRing() {
  head_.store(0);
  tail_.store(0);
  unread_count_.store(0);
}

void ComPort::WriteModemControl(std::uint8_t value) {
  modem_control_.store(value);
  line_->set_modem_control(value);
}

bool ComPort::CharAvailable() {
  return head_.load() != tail_.load();
}

std::uint8_t ComPort::GetChar() {
  const std::uint16_t tail = tail_.load();
  if (tail == head_.load()) return 0;
  const std::uint8_t byte = ring_[tail];
  tail_.store(static_cast<std::uint16_t>((tail + 1) % RingSize));
  const std::uint16_t unread = static_cast<std::uint16_t>(unread_count_.fetch_sub(1) - 1);
  if (unread < ReleaseBelow) ReleaseHoldOff();
  return byte;
}

void ComPort::PutChar(std::uint8_t byte) {
  while (Usable()) {
    if (CtsReady() && TransmitterReady()) {
      line_->write_byte(byte);
      return;
    }
    machine_.poll(false);
  }
}

void ComPort::SendString(std::string_view text) {
  for (const char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void ComPort::SendBreak() {
  if (!Usable()) return;
  line_->set_line_control(static_cast<std::uint8_t>(line_control_ | pc::uart::lcr_break));
  machine_.clock.delay_ms(50);
  if (!Usable()) return;
  line_->set_line_control(line_control_);
}

void ComPort::FlushReceive() {
  {
    // With no line there is no reader thread to keep out.
    std::unique_lock<std::mutex> lock;
    if (line_) lock = std::unique_lock(line_->handler_lock());
    head_.store(tail_.load());
    unread_count_.store(0);
  }
  ReleaseHoldOff();
}

void ComPort::ReleaseHoldOff() {
  if (!held_off_.load()) return;
  // Under the handler lock: once RTS is up the reader may refill the ring past the
  // threshold and hold the TNC off again before HeldOff is cleared here, and that
  // stop would be lost with the lines left low for good.
  std::unique_lock<std::mutex> lock;
  if (line_) lock = std::unique_lock(line_->handler_lock());
  if (!held_off_.load()) return;
  receive_enabled_.store(true);
  if (Usable()) WriteModemControl(ModemControlReceiving);
  held_off_.store(false);
}

void ComPort::HoldReceive() {
  receive_enabled_.store(false);
}

bool ComPort::CtsReady() {
  if (!Usable()) return false;
  // A cable without CTS: every CTS test counts it as on.
  if (machine_.flow_control() == pc::FlowControl::none) return true;
  return (line_->modem_status() & pc::uart::msr_cts) != 0;
}

bool ComPort::TransmitterReady() {
  return Usable() && (line_->line_status() & pc::uart::lsr_thr_empty) != 0;
}

void ComPort::WriteByte(std::uint8_t byte) {
  if (Usable()) line_->write_byte(byte);
}

void ComPort::on_receive(std::uint8_t byte) {
  const std::uint16_t head = head_.load();
  const auto next = static_cast<std::uint16_t>((head + 1) % RingSize);
  // A full ring drops the new byte: head never runs onto tail.
  if (next != tail_.load()) {
    ring_[head] = byte;
    // Counted before head moves on, so the main thread never takes a byte not yet counted.
    const auto unread = static_cast<std::uint16_t>(unread_count_.fetch_add(1) + 1);
    head_.store(next);
    if (unread > HoldOffAbove && receive_enabled_.load()) {
      receive_enabled_.store(false);
      held_off_.store(false);
    }
  }
  EndOfInterrupt();
}

void ComPort::on_modem_status_change(std::uint8_t /*modem_status*/) {
  EndOfInterrupt();
}

void ComPort::on_line_lost(const std::string& reason) {
  {
    std::lock_guard lock(lost_mutex_);
    lost_reason_ = reason.empty() ? "line lost" : reason;
  }
  lost_.store(true);
}

void ComPort::on_line_back() {
  lost_.store(false);
  // The line comes back with the lines last written; a hold-off released while
  // it was away could not reach it, so say again what the state wants.
  WriteModemControl(held_off_.load() ? ModemControlHeldOff : ModemControlReceiving);
}

void ComPort::EndOfInterrupt() {
  if (!receive_enabled_.load() && !held_off_.load()) {
    WriteModemControl(ModemControlHeldOff);
    held_off_.store(true);
  }
}

}  // namespace kestra
