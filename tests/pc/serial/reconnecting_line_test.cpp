/*
 * Runs a reconnecting line over a scripted opener and checks that it outlasts both a missing
 * device and a lost one. The opener fails twice, then hands out recorded lines whose calls land in
 * shared records. The test programs the line while it is away, waits for it to come back, reports
 * a loss through the inner line's handler and waits for the second return. Each inner line must
 * receive the last divisor, line control and modem control before it is started.
 */
#include "pc/serial/reconnecting_line.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/clock/waker.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace {

// What one opened line was told; kept apart from the line, which the
// reconnecting line destroys once it is lost.
struct Record {
  std::mutex mutex;
  std::vector<std::string> calls;
  // Both pointers are filled in by start(); the test reads them only after the handler has counted
  // the line as back.
  pc::LineHandler* handler = nullptr;
  std::mutex* lock = nullptr;
  void note(std::string call) {
    std::lock_guard guard(mutex);
    calls.push_back(std::move(call));
  }
};

// Sends nothing: settings, writes, start and stop become text entries in the record, and status
// reads give fixed answers. lost() stays false, so the only loss in the test is the one it reports
// through on_line_lost().
class RecordedLine final : public pc::SerialLine {
 public:
  explicit RecordedLine(std::shared_ptr<Record> record) : record_(std::move(record)) {}
  std::string describe() const override { return "recorded"; }
  void start(pc::LineHandler& handler) override {
    record_->lock = &handler_lock();
    record_->handler = &handler;
    record_->note("start");
  }
  void stop() override { record_->note("stop"); }
  void set_line_control(std::uint8_t v) override { record_->note("lcr " + std::to_string(v)); }
  void set_divisor(std::uint16_t v) override { record_->note("divisor " + std::to_string(v)); }
  void set_modem_control(std::uint8_t v) override { record_->note("mcr " + std::to_string(v)); }
  std::uint8_t modem_status() override { return pc::uart::msr_cts; }
  std::uint8_t line_status() override { return pc::uart::lsr_thr_empty; }
  void write_byte(std::uint8_t byte) override { record_->note("byte " + std::to_string(byte)); }
  bool lost() const override { return false; }

 private:
  std::shared_ptr<Record> record_;
};

// Polls every 2 ms until done() holds and gives up after wait_limit, so a reconnection that never
// comes fails the test instead of hanging it.
bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class BackHandler final : public pc::LineHandler {
 public:
  void on_receive(std::uint8_t) override {}
  void on_modem_status_change(std::uint8_t) override {}
  void on_line_lost(const std::string& reason) override { lost.push_back(reason); }
  void on_line_back() override { ++backs; }
  std::vector<std::string> lost;
  // Atomic because the test polls it while a reconnection may be counting up.
  std::atomic<int> backs{0};
};

TEST(ReconnectingLine, AMissingLineIsOpenedLaterAndProgrammedAsLastSet) {
  std::mutex opened_mutex;
  std::vector<std::shared_ptr<Record>> opened;
  int tries = 0;
  pc::LineOpener opener = [&](int) -> pc::SerialOpenResult {
    std::lock_guard guard(opened_mutex);
    // Tries one and two fail and the third gives the first line; after the loss the fourth
    // succeeds at once.
    if (++tries < 3) return {nullptr, "not there", pc::OpenFailure::unavailable};
    opened.push_back(std::make_shared<Record>());
    return {std::make_unique<RecordedLine>(opened.back()), {}};
  };
  pc::Waker waker;
  auto line = pc::make_reconnecting_line(
      "dev", opener, {nullptr, "not there", pc::OpenFailure::unavailable}, waker, 10);
  BackHandler handler;
  line->start(handler);
  EXPECT_TRUE(line->lost());
  // Set while away: kept, nothing sent, nothing waits.
  line->set_divisor(12);
  line->set_line_control(0x03);
  // Two values in a row: only the later one, 0x0B, may reach the device, as "mcr 11" below.
  line->set_modem_control(0x08);
  line->set_modem_control(0x0B);
  line->write_byte('x');
  // The transmitter reads as empty so that a program polling it before its next byte does not
  // hang, while CTS and the other modem inputs read as off.
  EXPECT_NE(line->line_status() & pc::uart::lsr_thr_empty, 0);
  EXPECT_EQ(line->modem_status(), 0);

  ASSERT_TRUE(eventually([&] { return handler.backs == 1; }));
  EXPECT_FALSE(line->lost());
  {
    std::lock_guard guard(opened.back()->mutex);
    // The whole list is compared: 'x' would show as "byte 120", so its absence proves that bytes
    // written while away are dropped, not queued. "start" comes last, when the settings are
    // already in place.
    EXPECT_EQ(opened.back()->calls,
              (std::vector<std::string>{"divisor 12", "lcr 3", "mcr 11", "start"}));
  }
  // The new line reports to the reconnecting line's handler under its lock.
  EXPECT_EQ(opened.back()->lock, &line->handler_lock());

  // Lost again: told, and opened anew once more.
  {
    // The test stands in for the inner line's reader here, so it takes the same lock before
    // calling the handler.
    std::lock_guard guard(*opened.back()->lock);
    opened.back()->handler->on_line_lost("server restarted");
  }
  EXPECT_TRUE(line->lost());
  EXPECT_EQ(handler.lost, (std::vector<std::string>{"server restarted"}));
  ASSERT_TRUE(eventually([&] { return handler.backs == 2; }));
  {
    std::lock_guard guard(opened_mutex);
    ASSERT_EQ(opened.size(), 2u);
    std::lock_guard first(opened[0]->mutex);
    // The lost line is stopped before it is let go; its record can still be read because the test
    // shares ownership of it.
    EXPECT_EQ(opened[0]->calls.back(), "stop");
  }
  line->write_byte('y');
  line->stop();
  std::lock_guard guard(opened[1]->mutex);
  // The second line got the same settings although nobody set them again. 'y' is 121 and passes
  // straight through, since the line was connected.
  EXPECT_EQ(opened[1]->calls, (std::vector<std::string>{"divisor 12", "lcr 3", "mcr 11", "start",
                                                        "byte 121", "stop"}));
}

}  // namespace
