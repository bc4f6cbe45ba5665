#pragma once
// A serial line spoken in the UART's vocabulary: line control value, divisor,
// modem control (DTR, RTS, OUT2), modem status (CTS), line status (transmitter
// empty) and break. Each backend (device, rfc2217, tcp, sim) maps it onto what it
// has. One reader thread per open line plays the receive interrupt: it calls the
// LineHandler for every received byte and modem-status change, holding the
// line's handler lock, then notifies the Waker. (A descriptor line hands its
// reads to the program thread while that waits on the Waker: see FdLine.)

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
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
  // A run of received bytes (never empty). Returns how many were taken, at least
  // one; the line offers the rest again, after looking whether RTS went down. A
  // handler that stores whole runs ends one where it dropped RTS; this one takes
  // a byte at a time, so every byte is its own interrupt.
  virtual std::size_t on_receive_run(std::span<const std::uint8_t> bytes) {
    on_receive(bytes.front());
    return 1;
  }
  virtual void on_modem_status_change(std::uint8_t modem_status) = 0;
  // The line went away (a USB adapter pulled out, a server closed the connection);
  // it delivers nothing until it is back, if it comes back at all.
  virtual void on_line_lost(const std::string& reason) = 0;
  // A lost or missing line was opened again and programmed as it was last set.
  virtual void on_line_back() {}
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

  // True while the line is away (lost, or not there yet).
  [[nodiscard]] virtual bool lost() const = 0;

  // Held by the reader thread around every handler call; the program takes it
  // where the PC would disable the serial interrupt.
  std::mutex& handler_lock() { return *handler_lock_; }
  // Makes this line take another line's lock instead of its own (a line that
  // stands in for it); before start().
  void share_handler_lock(std::mutex& lock) { handler_lock_ = &lock; }

 private:
  std::mutex own_handler_lock_;
  std::mutex* handler_lock_ = &own_handler_lock_;
};

// Why a line could not be opened.
enum class OpenFailure {
  none,
  unavailable,  // not there now (missing device, refused connection): tried again
  in_use,       // another program holds the device
  no_access,    // the device's permissions keep us out
  unusable,     // never will be (not a serial device, a malformed address)
};

struct SerialOpenResult {
  // Null on failure; for a device or a network line that is not there yet, a
  // line that tries again every second, with the error and failure of the first try.
  std::unique_ptr<SerialLine> line;
  std::string error;  // why, for the operator; lines after the first give advice
  OpenFailure failure = OpenFailure::none;
};

// Makes a "sim" line. The simulator lives above the platform layer, so each
// program brings its own (tncsim::make_sim_line) and hands it down.
using SimLineFactory = std::function<std::unique_ptr<SerialLine>(Clock&, Waker&)>;

// Opens a line by address: a device path (/dev/tty*, a pty), "rfc2217://host:port",
// "tcp://host:port" or "sim" (a TNC of the built-in simulator, made by sim_line).
// Device and network lines that go away, or are not there at first, are tried
// again every second.
SerialOpenResult open_serial_line(std::string_view address, Clock& clock, Waker& waker,
                                  const SimLineFactory& sim_line = {});

}  // namespace pc
