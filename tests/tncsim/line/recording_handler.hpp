#pragma once
// A LineHandler that keeps what it was given and lets a test wait for it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "pc/serial/serial_line.hpp"

namespace pc::testing {

class RecordingHandler final : public LineHandler {
 public:
  void on_receive(std::uint8_t byte) override {
    std::lock_guard lock(mutex_);
    received_.push_back(static_cast<char>(byte));
    if (on_byte) on_byte(byte);
    changed_.notify_all();
  }
  void on_modem_status_change(std::uint8_t status) override {
    std::lock_guard lock(mutex_);
    statuses_.push_back(status);
    changed_.notify_all();
  }
  void on_line_lost(const std::string&) override {}

  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::vector<std::uint8_t> statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
  }
  // Waits (real time, bounded) until the received text ends with text;
  // between looks, tick moves the test's clock on.
  bool wait_for_end(const std::string& text, const std::function<void()>& tick) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::unique_lock lock(mutex_);
    while (!received_.ends_with(text)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      lock.unlock();
      tick();
      lock.lock();
      changed_.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
  }

  std::function<void(std::uint8_t)> on_byte;  // runs inside on_receive

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  std::vector<std::uint8_t> statuses_;
};

}  // namespace pc::testing
