#pragma once
// A serial line for tests that plays a TNC: it notes every byte written with the
// BIOS tick it went out in, every break, and answers what the program writes
// from a script (when the written bytes end with a trigger, the reply is
// delivered as received data, as the reader thread would).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/serial/serial_line.hpp"

namespace testing_support {

class ScriptedTncLine final : public pc::SerialLine {
 public:
  struct Sent {
    std::uint64_t tick;
    std::uint8_t byte;
  };

  explicit ScriptedTncLine(const pc::Clock& clock) : clock_(clock) {}

  // After the program wrote `trigger` (as the end of all it wrote so far), `reply`
  // arrives. Each entry answers once, in order of the script.
  void Answer(std::string trigger, std::string reply) {
    script_.emplace_back(std::move(trigger), std::move(reply));
  }
  // Delivers bytes as received data now.
  void Receive(std::string_view bytes) {
    for (const char c : bytes) {
      std::lock_guard lock(handler_lock());
      if (handler_) handler_->on_receive(static_cast<std::uint8_t>(c));
    }
  }

  std::string describe() const override { return "scripted TNC"; }
  void start(pc::LineHandler& handler) override { handler_ = &handler; }
  void stop() override { handler_ = nullptr; }
  void set_line_control(std::uint8_t value) override {
    if ((value & pc::uart::lcr_break) != 0) breaks_at.push_back(written.size());
  }
  void set_divisor(std::uint16_t) override {}
  void set_modem_control(std::uint8_t value) override { modem_control_history.push_back(value); }
  std::uint8_t modem_status() override { return cts ? pc::uart::msr_cts : 0; }
  std::uint8_t line_status() override { return pc::uart::lsr_thr_empty; }
  void write_byte(std::uint8_t byte) override {
    written.push_back(static_cast<char>(byte));
    sent.push_back({clock_.tick_count(), byte});
    if (next_ < script_.size() && written.ends_with(script_[next_].first)) {
      Receive(script_[next_++].second);
    }
    if (!drop_cts_after.empty() && written.ends_with(drop_cts_after)) cts = false;
    if (after_write) after_write();
  }
  bool lost() const override { return false; }

  bool cts = true;
  // CTS goes down once the program has written this.
  std::string drop_cts_after;
  // Runs after every byte written (a test presses a key in mid send, say).
  std::function<void()> after_write;
  std::string written;
  std::vector<Sent> sent;
  std::vector<std::size_t> breaks_at;  // how many bytes had been written at each break
  std::vector<std::uint8_t> modem_control_history;

 private:
  const pc::Clock& clock_;
  pc::LineHandler* handler_ = nullptr;
  std::vector<std::pair<std::string, std::string>> script_;
  std::size_t next_ = 0;
};

}  // namespace testing_support
