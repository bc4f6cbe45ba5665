#pragma once
// The serial line for tests. What the program does with it goes into a
// LineRecord that the test keeps, so the record outlives the line (a port
// destroys its line when it closes): every byte written, every divisor,
// line-control and modem-control value set, the modem-status reads, start and
// stop. Through the record the test also plays the other end: bytes received and
// modem-status changes delivered as the reader thread would (handler lock held,
// on the test's thread), scripted TNC answers to whole command lines, CTS held
// off for a number of reads, hooks on CTS reads, writes (before and after the
// byte is taken) and modem-control writes, and the line lost.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial/serial_line.hpp"

namespace testing_support {

struct LineRecord {
  // Seen by the line.
  std::string written;
  std::vector<std::uint8_t> line_control_history;
  std::vector<std::uint16_t> divisor_history;
  std::vector<std::uint8_t> modem_control_history;
  std::vector<std::size_t> breaks_at;  // bytes written when each break began
  int modem_status_reads = 0;
  bool started = false;
  bool stopped = false;

  // Told to the line by the test.
  bool cts = true;
  long cts_off_reads = 0;  // reads that see CTS off before cts counts again
  bool transmitter_empty = true;
  bool is_lost = false;
  // Command line (without its carriage return) or "\x03" -> the TNC's answer,
  // delivered the moment the carriage return (or the Ctrl-C) is written.
  std::map<std::string, std::string> replies;
  std::function<void()> on_cts_read;                   // before every modem-status read
  std::function<void()> on_write;                      // before every byte is taken
  std::function<void(std::uint8_t)> on_written;        // after every byte is taken
  std::function<void(std::uint8_t)> on_modem_control;  // after every modem-control write

  // The program's handler while the line is started, and the line's lock.
  pc::LineHandler* handler = nullptr;
  std::mutex* lock = nullptr;

  // Delivers bytes as received data, one handler call each.
  void receive(std::string_view bytes) const {
    for (const char c : bytes) {
      if (lock == nullptr) return;
      std::lock_guard guard(*lock);
      if (handler) handler->on_receive(static_cast<std::uint8_t>(c));
    }
  }
  void change_modem_status() const {
    if (lock == nullptr) return;
    std::lock_guard guard(*lock);
    if (handler) handler->on_modem_status_change(cts ? pc::uart::msr_cts : 0);
  }
  void lose(const std::string& reason) {
    is_lost = true;
    if (lock == nullptr) return;
    std::lock_guard guard(*lock);
    if (handler) handler->on_line_lost(reason);
  }
  // A lost line opened again, as the reconnecting line does.
  void come_back() {
    is_lost = false;
    if (lock == nullptr) return;
    std::lock_guard guard(*lock);
    if (handler) handler->on_line_back();
  }
};

class FakeSerialLine final : public pc::SerialLine {
 public:
  // On a record of its own, for a test that looks at nothing.
  FakeSerialLine() : FakeSerialLine(own_record_) {}
  explicit FakeSerialLine(LineRecord& record) : record_(record) { record_.lock = &handler_lock(); }
  ~FakeSerialLine() override {
    record_.handler = nullptr;
    record_.lock = nullptr;
  }
  FakeSerialLine(const FakeSerialLine&) = delete;
  FakeSerialLine& operator=(const FakeSerialLine&) = delete;

  std::string describe() const override { return "fake line"; }
  void start(pc::LineHandler& handler) override {
    record_.started = true;
    record_.handler = &handler;
  }
  void stop() override {
    record_.stopped = true;
    record_.handler = nullptr;
  }
  void set_line_control(std::uint8_t value) override {
    record_.line_control_history.push_back(value);
    if ((value & pc::uart::lcr_break) != 0) record_.breaks_at.push_back(record_.written.size());
  }
  void set_divisor(std::uint16_t value) override { record_.divisor_history.push_back(value); }
  void set_modem_control(std::uint8_t value) override {
    record_.modem_control_history.push_back(value);
    if (record_.on_modem_control) record_.on_modem_control(value);
  }
  std::uint8_t modem_status() override {
    ++record_.modem_status_reads;
    if (record_.on_cts_read) record_.on_cts_read();
    if (record_.cts_off_reads > 0) {
      --record_.cts_off_reads;
      return 0;
    }
    return record_.cts ? pc::uart::msr_cts : 0;
  }
  std::uint8_t line_status() override {
    return record_.transmitter_empty ? pc::uart::lsr_thr_empty : 0;
  }
  void write_byte(std::uint8_t byte) override {
    if (record_.on_write) record_.on_write();
    record_.written.push_back(static_cast<char>(byte));
    if (byte == 0x03) {
      Answer("\x03");
    } else if (byte == '\r') {
      Answer(pending_);
      pending_.clear();
    } else {
      pending_.push_back(static_cast<char>(byte));
    }
    if (record_.on_written) record_.on_written(byte);
  }
  bool lost() const override { return record_.is_lost; }

 private:
  void Answer(const std::string& command) {
    const auto reply = record_.replies.find(command);
    if (reply != record_.replies.end()) record_.receive(reply->second);
  }

  LineRecord own_record_;
  LineRecord& record_;
  std::string pending_;
};

}  // namespace testing_support
