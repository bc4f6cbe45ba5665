#pragma once
// The only path between kestra and the TNC: one serial line with a 5120-byte
// receive ring filled by the line's reader thread (the ReceiveHandler), hardware
// flow control on DTR and RTS, and polled sending that waits for CTS.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestra/comport/port_settings.hpp"
#include "pc/machine/com_ports.hpp"
#include "pc/machine/timing.hpp"
#include "pc/serial/line_events.hpp"
#include "pc/serial/receive_ring.hpp"

namespace kestra {

class ComPort final : public pc::LineHandler {
 public:
  static constexpr std::uint16_t RingSize = 5120;
  static constexpr std::uint16_t HoldOffAbove = 4900;
  static constexpr std::uint16_t ReleaseBelow = 1000;
  static constexpr std::uint8_t ModemControlReceiving = 0x0B;
  static constexpr std::uint8_t ModemControlHeldOff = 0x08;

  // ports opens the line; timing paces the waits for CTS and the break.
  ComPort(pc::ComPorts& ports, pc::Timing timing);
  ~ComPort() override;

  PortSettings Settings;  // PortSettings: written by the configuration and the set-up dialog

  // The rate the line runs at: --baud when given (until the set-up dialog picks a
  // rate), else the one Settings.baud_rate programs. Settings keep KESTRA.CNF's own.
  std::uint32_t LineRate() const;
  // The set-up dialog's choice runs from now on, in place of --baud.
  void DropRateOverride() { rate_override_.reset(); }

  // Opens the line of Settings.port_number on its backend and programs it. A line
  // that cannot be opened leaves the port closed; OpenError() says why. A device
  // or network line that is not there yet, or is lost later, is tried again by
  // the line itself: the port is open again once it is back.
  void OpenPort();
  void ClosePort();
  [[nodiscard]] bool IsOpen() const;
  // How often the line was lost since the program started: a loss that a wait did
  // not see while it lasted (the line came back at once) still shows here.
  std::uint32_t LineLosses() const { return line_events_.losses(); }
  // Why the line was lost the last time (kept once it is back).
  std::string LastLossReason() const { return line_events_.reason(); }
  // Not open now, or lost (and maybe back) since LineLosses() gave losses.
  [[nodiscard]] bool LostSince(std::uint32_t losses) const {
    return !IsOpen() || LineLosses() != losses;
  }
  // Why the port is not open: the open failure, or why a line was lost at run time.
  std::string OpenError() const;
  // What kind of failure the last OpenPort met (none once it opened).
  pc::OpenFailure OpenFailure() const { return open_failure_; }
  // What the port is connected to, for the operator.
  std::string Describe() const;

  // An empty ring also releases a held-off TNC.
  [[nodiscard]] bool CharAvailable();
  // An empty ring gives 0 and changes nothing (callers test CharAvailable first).
  std::uint8_t GetChar();
  // Waits for CTS and an empty transmitter; on a closed or lost port the byte is dropped.
  void PutChar(std::uint8_t byte);
  void SendString(std::string_view text);
  void SendBreak();
  // Also releases a held-off TNC: with nothing left unread, no GetChar would do it.
  void FlushReceive();
  void HoldReceive();
  [[nodiscard]] bool CtsReady();
  [[nodiscard]] bool TransmitterReady();
  void WriteByte(std::uint8_t byte);
  // Derived from head and tail, so it always equals the bytes between them.
  std::uint16_t UnreadCount() const;
  // The oldest unread bytes that lie in one piece, at most max_bytes, left in the
  // ring. The run ends where taking it brings the count below the release
  // threshold, so a held-off TNC is released after the same byte as by GetChar.
  std::span<const std::uint8_t> PeekRun(std::size_t max_bytes) const;
  // Takes the first n bytes of the last PeekRun, as n GetChar calls would.
  void TakeRun(std::size_t n);

  // The line control value last programmed (SendBreak restores it).
  std::uint8_t LineControl() const { return line_control_; }
  std::uint8_t ModemControl() const { return modem_control_.load(); }
  [[nodiscard]] bool ReceiveEnabled() const { return receive_enabled_.load(); }
  [[nodiscard]] bool HeldOff() const { return held_off_.load(); }

  // For tests: run on a line made elsewhere (a fake) instead of the machine's COM port.
  void OpenPortOn(std::unique_ptr<pc::SerialLine> line);

  // pc::LineHandler: the receive interrupt.
  void on_receive(std::uint8_t byte) override;
  std::size_t on_receive_run(std::span<const std::uint8_t> bytes) override;
  void on_modem_status_change(std::uint8_t modem_status) override;
  void on_line_lost(const std::string& reason) override;
  void on_line_back() override;

 private:
  void ProgramLine();
  void EndOfInterrupt();
  void ResetRing();
  // Raises the lines again for a held-off TNC; nothing when it is not held off.
  void ReleaseHoldOff();
  void WriteModemControl(std::uint8_t value);
  // True while the line can be used (open, and not lost for now).
  [[nodiscard]] bool Usable();

  pc::ComPorts& ports_;
  pc::Timing timing_;
  std::optional<std::uint32_t> rate_override_;  // --baud, divisor-exact
  std::unique_ptr<pc::SerialLine> line_;
  std::string open_error_;
  pc::OpenFailure open_failure_ = pc::OpenFailure::none;

  static constexpr std::size_t CacheLine = 64;
  // RxRing: one producer (the reader thread) and one consumer (the program).
  pc::ReceiveRing<RingSize> rx_ring_;
  alignas(CacheLine) std::atomic<bool> receive_enabled_{false};
  std::atomic<bool> held_off_{false};
  std::atomic<std::uint8_t> modem_control_{0};
  pc::LineEvents line_events_;
  std::uint8_t line_control_ = 0x03;
};

}  // namespace kestra
