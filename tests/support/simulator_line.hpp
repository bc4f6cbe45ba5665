/*
 * Carries bytes between a program and port 0 of a simulator. The constructor fixes the baud rate
 * and asks to be told of output; the reader thread begun by start() takes that output, hands it
 * byte by byte to the line handler and then wakes the program. Writes go straight into the port on
 * the calling thread. The simulator and the waker are held by reference and must outlive the line,
 * whose destructor still calls the port.
 */
#pragma once
// A serial line to TNC 0 of a simulator the caller owns, with its pace toward the
// computer chosen by the caller (0: as fast as the simulator gives), so a test or
// a benchmark can stream a picture of its own faster than 9600 baud.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "pc/clock/waker.hpp"
#include "pc/serial/serial_line.hpp"
#include "tncsim/engine/simulator.hpp"

namespace testing_support {

class SimulatorLine final : public pc::SerialLine {
 public:
  SimulatorLine(tncsim::Simulator& simulator, pc::Waker& waker, std::uint32_t baud)
      : simulator_(simulator), waker_(waker), baud_(baud) {
    tnc().set_baud(baud_);
    tnc().set_output_notify([this] {
      {
        std::lock_guard lock(mutex_);
        pending_ = true;
      }
      wake_.notify_all();
    });
  }
  ~SimulatorLine() override {
    stop();
    tnc().set_output_notify({});
  }

  std::string describe() const override { return "test simulator"; }
  void start(pc::LineHandler& handler) override {
    std::lock_guard lock(mutex_);
    if (reader_.joinable()) return;
    handler_ = &handler;
    stopping_ = false;
    reader_ = std::thread([this] { Run(); });
  }
  void stop() override {
    std::thread reader;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      // The thread is moved out under the lock but joined without it, since Run takes the mutex
      // again before it looks at stopping_. reader_ is then empty, so a second stop() joins
      // nothing and start() can begin anew.
      reader = std::move(reader_);
    }
    wake_.notify_all();
    if (reader.joinable()) reader.join();
  }
  void set_line_control(std::uint8_t) override {}
  // The pace stays the caller's whatever divisor the program asks for.
  void set_divisor(std::uint16_t) override { tnc().set_baud(baud_); }
  void set_modem_control(std::uint8_t value) override {
    tnc().set_dtr((value & pc::uart::mcr_dtr) != 0);
    tnc().set_rts((value & pc::uart::mcr_rts) != 0);
  }
  std::uint8_t modem_status() override { return pc::uart::msr_cts | pc::uart::msr_dsr; }
  // Room in the port is what holds the program back here, as modem_status() reports CTS whatever
  // happens.
  std::uint8_t line_status() override {
    return tnc().can_take_byte() ? pc::uart::lsr_thr_empty : 0;
  }
  void write_byte(std::uint8_t byte) override { tnc().write(byte); }
  bool lost() const override { return false; }

  std::uint64_t Delivered() const { return delivered_.load(); }

 private:
  tncsim::TncPort& tnc() { return simulator_.port(0); }

  void Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      // After 2 ms the ports are read even without a notice. pending_ is cleared before reading,
      // so output announced meanwhile brings another round at once.
      wake_.wait_for(lock, std::chrono::milliseconds(2), [this] { return stopping_ || pending_; });
      pending_ = false;
      lock.unlock();
      std::array<std::uint8_t, 256> sink{};
      while (simulator_.port(1).read(sink) > 0) {
      }
      std::array<std::uint8_t, 16> chunk{};
      bool delivered = false;
      // 40 waiting bytes arrive as 16, 16 and 8; a read of 0 ends the loop.
      while (const std::size_t n = tnc().read(chunk)) {
        std::lock_guard guard(handler_lock());
        for (std::size_t i = 0; i < n; ++i) handler_->on_receive(chunk[i]);
        delivered_ += n;
        delivered = true;
      }
      if (delivered) waker_.notify();
      lock.lock();
    }
  }

  tncsim::Simulator& simulator_;
  pc::Waker& waker_;
  std::uint32_t baud_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool pending_ = false;
  bool stopping_ = false;
  pc::LineHandler* handler_ = nullptr;
  std::thread reader_;
  std::atomic<std::uint64_t> delivered_{0};
};

}  // namespace testing_support
