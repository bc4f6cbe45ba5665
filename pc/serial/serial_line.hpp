#pragma once
// A serial line spoken in the UART's vocabulary: line control value, divisor,
// modem control (DTR, RTS, OUT2), modem status (CTS), line status (transmitter
// empty) and break. Each backend (device, rfc2217, tcp, sim) maps it onto what it
// has. One reader thread per open line plays the receive interrupt: it calls the
// LineHandler for every received byte and modem-status change, holding the
// line's handler lock, then notifies the Waker.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace pc {

class Clock;
class Waker;

namespace uart {
inline constexpr std::uint8_t mcr_dtr = 0x01;
inline constexpr std::uint8_t mcr_rts = 0x02;
inline constexpr std::uint8_t mcr_out2 = 0x08;
inline constexpr std::uint8_t msr_cts = 0x10;
inline constexpr std::uint8_t msr_dsr = 0x20;
inline constexpr std::uint8_t msr_ri = 0x40;
inline constexpr std::uint8_t msr_dcd = 0x80;
inline constexpr std::uint8_t lsr_data_ready = 0x01;
inline constexpr std::uint8_t lsr_thr_empty = 0x20;
inline constexpr std::uint8_t lcr_break = 0x40;
inline constexpr std::uint8_t lcr_dlab = 0x80;
// Divisors are of the UART's 1.8432 MHz clock: baud = 115200 / divisor.
inline constexpr std::uint32_t divisor_clock = 115200;
}  // namespace uart

// Whether sending waits for the far end's CTS (rtscts) or counts it as always on
// (none: a cable or link that carries no CTS). RTS and DTR are driven either way.
enum class FlowControl { rtscts, none };

// The program's receive interrupt. Runs on the line's reader thread with the
// line's handler lock held.
class LineHandler {
 public:
  virtual ~LineHandler() = default;
  virtual void on_receive(std::uint8_t byte) = 0;
  virtual void on_modem_status_change(std::uint8_t modem_status) = 0;
  // The line went away (a USB adapter pulled out, a server closed the connection);
  // the line is closed and delivers nothing more.
  virtual void on_line_lost(const std::string& reason) = 0;
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;

  // What the line is, for the operator: "/dev/ttyUSB0", "rfc2217://host:2217", "built-in TNC".
  virtual std::string describe() const = 0;

  // Starts delivering to the handler (the reader thread runs from here on).
  virtual void start(LineHandler& handler) = 0;
  // Stops delivering and puts back what open found (settings, modem lines). Idempotent.
  virtual void stop() = 0;

  // Data bits, stop bits, parity; bit 40h holds the break state.
  virtual void set_line_control(std::uint8_t line_control) = 0;
  virtual void set_divisor(std::uint16_t divisor) = 0;
  // Safe from the reader thread too (the handler lowers DTR and RTS there).
  virtual void set_modem_control(std::uint8_t modem_control) = 0;
  virtual std::uint8_t modem_status() = 0;
  // lsr_thr_empty while the line can take a byte now.
  virtual std::uint8_t line_status() = 0;
  virtual void write_byte(std::uint8_t byte) = 0;

  // True once the line went away.
  virtual bool lost() const = 0;

  // Held by the reader thread around every handler call; the program takes it
  // where the PC would disable the serial interrupt.
  std::mutex& handler_lock() { return handler_lock_; }

 private:
  std::mutex handler_lock_;
};

struct SerialOpenResult {
  std::unique_ptr<SerialLine> line;  // null on failure
  std::string error;                 // why, for the operator
};

// Makes a "sim" line. The simulator lives above the platform layer, so each
// program brings its own (tncsim::make_sim_line) and hands it down.
using SimLineFactory = std::function<std::unique_ptr<SerialLine>(Clock&, Waker&)>;

// Opens a line by address: a device path (/dev/tty*, a pty), "rfc2217://host:port",
// "tcp://host:port" or "sim" (a TNC of the built-in simulator, made by sim_line).
SerialOpenResult open_serial_line(std::string_view address, Clock& clock, Waker& waker,
                                  const SimLineFactory& sim_line = {});

}  // namespace pc
