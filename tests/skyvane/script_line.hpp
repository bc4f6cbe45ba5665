#pragma once
// A serial line for the viewer's tests whose record outlives it (the driver
// destroys its line on restoring): what was written and programmed, whether it
// was stopped, and a TNC script that answers each command line the moment its
// carriage return (or a Ctrl-C) is written, as the reader thread would.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial/serial_line.hpp"
#include "skyvane/viewer_port.hpp"

namespace testing_support {

struct LineRecord {
  std::string written;
  std::vector<std::uint8_t> modem_control;
  std::vector<std::uint16_t> divisor;
  std::vector<std::uint8_t> line_control;
  int modem_status_reads = 0;
  bool started = false;
  bool stopped = false;
  // Command line (without its carriage return) or "\x03" -> the TNC's answer.
  std::map<std::string, std::string> replies;
  pc::LineHandler* handler = nullptr;
  std::mutex* lock = nullptr;

  // Bytes from the TNC, as the reader thread delivers them.
  void Receive(std::string_view bytes) const {
    for (const char c : bytes) {
      std::lock_guard guard(*lock);
      if (handler) handler->on_receive(static_cast<std::uint8_t>(c));
    }
  }
};

class ScriptLine final : public pc::SerialLine {
 public:
  explicit ScriptLine(LineRecord& record) : record_(record) { record_.lock = &handler_lock(); }
  ~ScriptLine() override {
    record_.handler = nullptr;
    record_.lock = nullptr;
  }

  std::string describe() const override { return "script line"; }
  void start(pc::LineHandler& handler) override {
    record_.started = true;
    record_.handler = &handler;
  }
  void stop() override {
    record_.stopped = true;
    record_.handler = nullptr;
  }
  void set_line_control(std::uint8_t value) override { record_.line_control.push_back(value); }
  void set_divisor(std::uint16_t value) override { record_.divisor.push_back(value); }
  void set_modem_control(std::uint8_t value) override { record_.modem_control.push_back(value); }
  std::uint8_t modem_status() override {
    ++record_.modem_status_reads;
    return pc::uart::msr_cts;
  }
  std::uint8_t line_status() override { return pc::uart::lsr_thr_empty; }
  void write_byte(std::uint8_t byte) override {
    record_.written.push_back(static_cast<char>(byte));
    if (byte == 0x03) {
      Answer("\x03");
    } else if (byte == '\r') {
      Answer(pending_);
      pending_.clear();
    } else {
      pending_.push_back(static_cast<char>(byte));
    }
  }
  bool lost() const override { return false; }

 private:
  void Answer(const std::string& command) {
    const auto reply = record_.replies.find(command);
    if (reply != record_.replies.end()) record_.Receive(reply->second);
  }

  LineRecord& record_;
  std::string pending_;
};

inline skyvane::LineOpener OpenerFor(LineRecord& record) {
  return [&record](int) { return pc::SerialOpenResult{std::make_unique<ScriptLine>(record), {}}; };
}

}  // namespace testing_support
