#pragma once
// A serial line for tests: records what the program wrote and every modem-control
// and line-control value it set, and delivers scripted bytes to the handler the
// way a reader thread would (with the handler lock held), on the test's thread.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial/serial_line.hpp"

namespace testing_support {

class FakeSerialLine final : public pc::SerialLine {
 public:
  std::string describe() const override { return "fake line"; }
  void start(pc::LineHandler& handler) override { handler_ = &handler; }
  void stop() override {
    handler_ = nullptr;
    stopped = true;
  }
  void set_line_control(std::uint8_t value) override { line_control_history.push_back(value); }
  void set_divisor(std::uint16_t value) override { divisor_history.push_back(value); }
  void set_modem_control(std::uint8_t value) override { modem_control_history.push_back(value); }
  std::uint8_t modem_status() override { return cts ? pc::uart::msr_cts : 0; }
  std::uint8_t line_status() override { return transmitter_empty ? pc::uart::lsr_thr_empty : 0; }
  void write_byte(std::uint8_t byte) override { written.push_back(static_cast<char>(byte)); }
  bool lost() const override { return is_lost; }

  // Delivers bytes as received data, one handler call each.
  void receive(std::string_view bytes) {
    for (const char c : bytes) {
      std::lock_guard lock(handler_lock());
      if (handler_) handler_->on_receive(static_cast<std::uint8_t>(c));
    }
  }
  void change_modem_status() {
    std::lock_guard lock(handler_lock());
    if (handler_) handler_->on_modem_status_change(modem_status());
  }
  void lose(const std::string& reason) {
    is_lost = true;
    std::lock_guard lock(handler_lock());
    if (handler_) handler_->on_line_lost(reason);
  }
  // A lost line opened again, as the reconnecting line does.
  void come_back() {
    is_lost = false;
    std::lock_guard lock(handler_lock());
    if (handler_) handler_->on_line_back();
  }
  bool started() const { return handler_ != nullptr; }

  bool cts = true;
  bool transmitter_empty = true;
  bool is_lost = false;
  bool stopped = false;
  std::string written;
  std::vector<std::uint8_t> line_control_history;
  std::vector<std::uint16_t> divisor_history;
  std::vector<std::uint8_t> modem_control_history;

 private:
  pc::LineHandler* handler_ = nullptr;
};

}  // namespace testing_support
