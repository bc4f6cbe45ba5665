#include "kestra/comport/com_port.hpp"

#include "pc/serial/line_settings.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace kestra {

namespace {
constexpr std::uint8_t ModemControlClosed = 0x00;
}  // namespace

ComPort::ComPort(pc::ComPorts& ports, pc::Timing timing)
    : ports_(ports), timing_(timing), rate_override_(ports.baud_override()) {}

std::uint32_t ComPort::LineRate() const {
  return rate_override_ ? *rate_override_ : RunningRate(Settings.baud_rate);
}

ComPort::~ComPort() {
  ClosePort();
}

void ComPort::OpenPort() {
  ClosePort();
  ResetRing();
  pc::SerialOpenResult result = ports_.open_com(Settings.port_number);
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
  line_events_.clear_lost();
  ProgramLine();
  line_->start(*this);
}

void ComPort::ProgramLine() {
  // The divisor latch sequence of the UART is the line's set_divisor here.
  // --baud is checked to be 115200 / a whole divisor, so it is programmed as it is,
  // past the rate table (which ends at 19200) and KESTRA.CNF's 16-bit field.
  const std::optional<std::uint16_t> exact =
      rate_override_ ? pc::divisor_for_baud(*rate_override_) : std::nullopt;
  line_->set_divisor(exact ? *exact : DivisorFor(Settings.baud_rate));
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
  const bool was_lost = line_events_.lost() || line_->lost();
  if (!was_lost) WriteModemControl(ModemControlClosed);
  line_->stop();  // no handler call runs after this, so the loss reason is settled
  if (line_events_.lost()) {
    open_error_ = OpenError();
  } else if (was_lost || line_->lost()) {
    open_error_ = "line lost";
  }
  line_events_.clear_lost();
  line_.reset();
  modem_control_.store(ModemControlClosed);
}

bool ComPort::IsOpen() const {
  return line_ != nullptr && !line_events_.lost() && !line_->lost();
}

std::string ComPort::Describe() const {
  return line_ ? line_->describe() : "not open";
}

std::string ComPort::OpenError() const {
  return line_events_.lost() ? line_events_.reason() : open_error_;
}

bool ComPort::Usable() {
  // A lost line stays with the port: it comes back by itself where it can.
  return line_ != nullptr && !line_events_.lost() && !line_->lost();
}

void ComPort::ResetRing() {
  // Only while no reader thread runs (closed).
  rx_ring_.reset();
}

void ComPort::WriteModemControl(std::uint8_t value) {
  modem_control_.store(value);
  line_->set_modem_control(value);
}

bool ComPort::CharAvailable() {
  if (rx_ring_.has_unread()) return true;
  // A hold-off that a status interrupt set after the last byte was read would
  // otherwise stay for good: no GetChar is left to release it.
  ReleaseHoldOff();
  return false;
}

std::uint16_t ComPort::UnreadCount() const {
  return rx_ring_.unread_count();
}

std::uint8_t ComPort::GetChar() {
  if (!rx_ring_.has_unread()) return 0;
  const std::uint8_t byte = rx_ring_.take();
  if (held_off_.load() && rx_ring_.unread_count() < ReleaseBelow) ReleaseHoldOff();
  return byte;
}

std::span<const std::uint8_t> ComPort::PeekRun(std::size_t max_bytes) const {
  const std::uint16_t unread = rx_ring_.unread_count();
  std::size_t n = max_bytes;
  if (unread >= ReleaseBelow) n = std::min<std::size_t>(n, unread - (ReleaseBelow - 1));
  return rx_ring_.peek_run(n);
}

void ComPort::TakeRun(std::size_t n) {
  if (n == 0) return;
  rx_ring_.take_run(n);
  if (held_off_.load() && rx_ring_.unread_count() < ReleaseBelow) ReleaseHoldOff();
}

void ComPort::PutChar(std::uint8_t byte) {
  while (Usable()) {
    if (CtsReady() && TransmitterReady()) {
      line_->write_byte(byte);
      return;
    }
    timing_.idle.poll(false);
  }
}

void ComPort::SendString(std::string_view text) {
  for (const char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void ComPort::SendBreak() {
  if (!Usable()) return;
  line_->set_line_control(static_cast<std::uint8_t>(line_control_ | pc::uart::lcr_break));
  timing_.clock.delay_ms(50);
  if (!Usable()) return;
  line_->set_line_control(line_control_);
}

void ComPort::FlushReceive() {
  {
    // With no line there is no reader thread to keep out.
    std::unique_lock<std::mutex> lock;
    if (line_) lock = std::unique_lock(line_->handler_lock());
    rx_ring_.drop_unread();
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
  if (ports_.flow_control() == pc::FlowControl::none) return true;
  return (line_->modem_status() & pc::uart::msr_cts) != 0;
}

bool ComPort::TransmitterReady() {
  return Usable() && (line_->line_status() & pc::uart::lsr_thr_empty) != 0;
}

void ComPort::WriteByte(std::uint8_t byte) {
  if (Usable()) line_->write_byte(byte);
}

void ComPort::on_receive(std::uint8_t byte) {
  on_receive_run({&byte, 1});
}

std::size_t ComPort::on_receive_run(std::span<const std::uint8_t> bytes) {
  const std::uint16_t unread = rx_ring_.unread_count();
  std::size_t run = bytes.size();
  // The run ends with the byte that makes the count pass the threshold: the stop
  // is requested there and the line sees RTS drop before it offers the rest.
  if (receive_enabled_.load() && unread <= HoldOffAbove)
    run = std::min<std::size_t>(run, HoldOffAbove + 1 - unread);
  // A full ring drops the new bytes: head never runs onto tail.
  if (rx_ring_.store_run(bytes.first(run)) > 0 && receive_enabled_.load() &&
      rx_ring_.unread_count() > HoldOffAbove) {
    receive_enabled_.store(false);
    held_off_.store(false);
  }
  EndOfInterrupt();
  return run;
}

void ComPort::on_modem_status_change(std::uint8_t /*modem_status*/) {
  EndOfInterrupt();
}

void ComPort::on_line_lost(const std::string& reason) {
  line_events_.note_lost(reason);
}

void ComPort::on_line_back() {
  line_events_.note_back();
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
