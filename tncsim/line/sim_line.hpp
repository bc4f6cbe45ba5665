#pragma once
// The "sim" serial backend: a line to TNC 0 of a simulator. The built-in TNC has
// a simulator of its own, whose second TNC, the echo station (MYCALL "ECHO", so
// that it is not taken for tncsim's second TNC N0CALL-2), answers every line it
// is sent, so CONNECT and converse work without a radio; its TNC starts with
// command echo off (ECHO ON switches it on) and STATIONS lists ECHO.
// CONNECT PIXSTN reaches an automatic picture station that stores what it is
// sent in the current directory and sends a picture of its own on SEND. Its TNC
// holds a real TNC's few kilobytes (SimulatorOptions::tnc_buffer) and CTS here
// is the engine's own, so a sender that outruns the air is held at once. Tests and
// benchmarks that stream pictures of their own put the line on their simulator
// at a pace they fix.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "pc/serial/serial_line.hpp"

namespace pc {
class Clock;
class Waker;
}  // namespace pc

namespace tncsim {

// The call of the built-in TNC's echo station.
inline constexpr std::string_view built_in_echo_call = "ECHO";

class Simulator;
class TncPort;

class SimLine final : public pc::SerialLine {
 public:
  // The built-in TNC: a simulator of its own, started and stopped with the line,
  // paced by the divisor the program sets, one byte a delivery.
  SimLine(pc::Clock& clock, pc::Waker& waker, bool command_echo = false);
  // On the caller's simulator (started and stopped by the caller) at baud whatever
  // divisor the program asks for; 0 delivers as fast as the simulator gives.
  SimLine(Simulator& simulator, pc::Waker& waker, std::uint32_t baud);
  ~SimLine() override;
  SimLine(const SimLine&) = delete;
  SimLine& operator=(const SimLine&) = delete;

  std::string describe() const override;
  void start(pc::LineHandler& handler) override;
  void stop() override;
  void set_line_control(std::uint8_t line_control) override;
  void set_divisor(std::uint16_t divisor) override;
  void set_modem_control(std::uint8_t modem_control) override;
  std::uint8_t modem_status() override;
  std::uint8_t line_status() override;
  void write_byte(std::uint8_t byte) override;
  [[nodiscard]] bool lost() const override { return false; }

  // Bytes handed to the handler so far.
  std::uint64_t delivered() const { return delivered_.load(); }

 private:
  TncPort& tnc();
  void wake();
  void run();
  void discard_far_station_output();

  pc::Waker& waker_;
  std::unique_ptr<Simulator> own_simulator_;
  Simulator& simulator_;
  std::optional<std::uint32_t> fixed_baud_;
  std::size_t delivery_chunk_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  pc::LineHandler* handler_ = nullptr;
  std::thread reader_;
  std::atomic<std::uint64_t> delivered_{0};
};

std::unique_ptr<pc::SerialLine> make_sim_line(pc::Clock& clock, pc::Waker& waker);
// The same with command echo on from the start, as the viewer's dialogue
// expects of a real TNC.
std::unique_ptr<pc::SerialLine> make_echoing_sim_line(pc::Clock& clock, pc::Waker& waker);

}  // namespace tncsim
