#include "tncsim/line/sim_line.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <span>

#include "pc/clock/waker.hpp"
#include "tncsim/engine/simulator.hpp"

namespace tncsim {
namespace {

namespace uart = pc::uart;

// While CTS is low it is looked at this often, to see the TNC take bytes again.
constexpr auto cts_check_interval = std::chrono::milliseconds(10);
// While it is up only the program's own writes can lower it, and they wake the
// reader; the long wait is only a safety net.
constexpr auto quiet_interval = std::chrono::milliseconds(1000);

// One byte a read: the TNC sees RTS drop before it sends the next one.
constexpr std::size_t built_in_chunk = 1;
// On a caller's line the pace is the caller's and RTS stays up: bytes go in runs.
constexpr std::size_t paced_chunk = 16;
constexpr std::uint32_t default_baud = 9600;

// Besides the echo station, the automatic picture station "PIXSTN": a picture
// sent to it lands in the current directory, and SEND makes it send one.
SimulatorOptions BuiltInOptions(bool command_echo) {
  SimulatorOptions options{.calls = {"N0CALL-1", std::string(built_in_echo_call)},
                           .command_echo = command_echo};
  options.station.call = "PIXSTN";
  options.station.store_dir = ".";
  return options;
}

}  // namespace

SimLine::SimLine(pc::Clock& clock, pc::Waker& waker, bool command_echo)
    : waker_(waker),
      own_simulator_(std::make_unique<Simulator>(clock, BuiltInOptions(command_echo))),
      simulator_(*own_simulator_),
      delivery_chunk_(built_in_chunk) {
  simulator_.set_remote_echo(1, true);
  tnc().set_baud(default_baud);
  tnc().set_output_notify([this] { wake(); });
}

SimLine::SimLine(Simulator& simulator, pc::Waker& waker, std::uint32_t baud)
    : waker_(waker), simulator_(simulator), fixed_baud_(baud), delivery_chunk_(paced_chunk) {
  tnc().set_baud(baud);
  tnc().set_output_notify([this] { wake(); });
}

SimLine::~SimLine() {
  stop();
  if (!own_simulator_) tnc().set_output_notify({});
}

std::string SimLine::describe() const {
  return own_simulator_ ? "built-in TNC" : "test simulator";
}

void SimLine::start(pc::LineHandler& handler) {
  std::lock_guard lock(mutex_);
  if (reader_.joinable()) return;
  handler_ = &handler;
  stopping_ = false;
  if (own_simulator_) simulator_.start();
  reader_ = std::thread([this] { run(); });
}

void SimLine::stop() {
  std::thread reader;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    reader = std::move(reader_);
  }
  wake_.notify_all();
  if (reader.joinable()) reader.join();
  if (own_simulator_) simulator_.stop();
}

void SimLine::set_line_control(std::uint8_t line_control) {
  tnc().set_break((line_control & uart::lcr_break) != 0);
}

void SimLine::set_divisor(std::uint16_t divisor) {
  if (fixed_baud_) {
    tnc().set_baud(*fixed_baud_);
    return;
  }
  // A divisor of 0 is 65536 on the UART.
  const std::uint32_t d = divisor == 0 ? 65536u : divisor;
  tnc().set_baud(std::max<std::uint32_t>(1, uart::divisor_clock / d));
}

void SimLine::set_modem_control(std::uint8_t modem_control) {
  tnc().set_dtr((modem_control & uart::mcr_dtr) != 0);
  tnc().set_rts((modem_control & uart::mcr_rts) != 0);
}

std::uint8_t SimLine::modem_status() {
  return static_cast<std::uint8_t>(uart::msr_dsr | (tnc().cts() ? uart::msr_cts : 0));
}

std::uint8_t SimLine::line_status() {
  return tnc().can_take_byte() ? uart::lsr_thr_empty : 0;
}

void SimLine::write_byte(std::uint8_t byte) {
  const bool cts_before = tnc().cts();
  tnc().write(byte);
  if (tnc().cts() != cts_before) wake();
}

TncPort& SimLine::tnc() {
  return simulator_.port(0);
}

void SimLine::wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wake_.notify_all();
}

void SimLine::run() {
  std::uint8_t last_status = modem_status();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    // Wakes for output at once, and while CTS is low often enough to see it rise
    // (a modem-status change a few milliseconds late is well inside what a TNC's
    // buffer allows).
    const auto interval = (last_status & uart::msr_cts) != 0 ? quiet_interval : cts_check_interval;
    wake_.wait_for(lock, interval, [this] { return stopping_ || pending_; });
    pending_ = false;
    lock.unlock();
    discard_far_station_output();
    bool delivered = false;
    std::array<std::uint8_t, paced_chunk> buffer{};
    const std::span<std::uint8_t> chunk(buffer.data(), delivery_chunk_);
    while (const std::size_t n = tnc().read(chunk)) {
      std::lock_guard handler_guard(handler_lock());
      for (std::size_t i = 0; i < n; ++i) handler_->on_receive(chunk[i]);
      delivered_ += n;
      delivered = true;
    }
    const std::uint8_t status = modem_status();
    if (status != last_status) {
      last_status = status;
      std::lock_guard handler_guard(handler_lock());
      handler_->on_modem_status_change(status);
      delivered = true;
    }
    if (delivered) waker_.notify();
    lock.lock();
  }
}

// Nobody sits at the far station's computer; what its TNC shows is dropped
// so that it keeps taking from the air.
void SimLine::discard_far_station_output() {
  std::array<std::uint8_t, 256> sink{};
  while (simulator_.port(1).read(sink) > 0) {
  }
}

std::unique_ptr<pc::SerialLine> make_sim_line(pc::Clock& clock, pc::Waker& waker) {
  return std::make_unique<SimLine>(clock, waker);
}

std::unique_ptr<pc::SerialLine> make_echoing_sim_line(pc::Clock& clock, pc::Waker& waker) {
  return std::make_unique<SimLine>(clock, waker, true);
}

}  // namespace tncsim
