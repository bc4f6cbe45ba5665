#include "pc/serial/fd_line.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "pc/clock/waker.hpp"
#include "tests/pc/serial/line_test_support.hpp"

namespace pc {
namespace {

using testing_support::RecordingHandler;

// A line whose tick interval the test sets; each tick reports a modem status
// (its count), which the recording handler can wait for.
class TickingLine final : public FdLine {
 public:
  TickingLine(int fd, Waker& waker) : FdLine("ticking", fd, waker, true) {}
  ~TickingLine() override { stop(); }

  std::atomic<int> interval_ms{no_tick};
  void wake() { wake_reader(); }

  void set_line_control(std::uint8_t) override {}
  void set_divisor(std::uint16_t) override {}
  void set_modem_control(std::uint8_t) override {}
  std::uint8_t modem_status() override { return 0; }
  void write_byte(std::uint8_t byte) override { write_all({&byte, 1}); }

 private:
  int tick_interval_ms() const override { return interval_ms; }
  void on_tick() override { deliver_modem_status(static_cast<std::uint8_t>(++ticks_)); }
  void on_data(std::span<const std::uint8_t> bytes) override { deliver_bytes(bytes); }
  std::string end_of_stream_reason() const override { return "closed"; }
  int ticks_ = 0;
};

// The reader asks for its interval on every pass: one made shorter while it
// sleeps through a long one counts as soon as the reader is woken, as a device
// line's modem watch needs when a program starts waiting for CTS.
TEST(FdLineTicks, AShorterIntervalCountsOnceTheReaderIsWoken) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  Waker waker;
  RecordingHandler handler;
  TickingLine line(fds[0], waker);
  line.interval_ms = 600'000;
  line.start(handler);
  // A byte through the line: the reader has begun its passes with the long interval.
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  ASSERT_EQ(handler.wait_bytes(1).size(), 1u);
  line.interval_ms = 1;
  line.wake();
  EXPECT_GE(handler.wait_statuses(3).size(), 3u);
  line.stop();
  close(fds[1]);
}

}  // namespace
}  // namespace pc
