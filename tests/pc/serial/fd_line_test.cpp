#include "pc/serial/fd_line.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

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

// Which thread took each byte, and whether the line was reported lost.
class ThreadRecordingHandler final : public LineHandler {
 public:
  void on_receive(std::uint8_t) override {
    std::lock_guard lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
  }
  void on_modem_status_change(std::uint8_t) override {}
  void on_line_lost(const std::string&) override { lost_ = true; }
  std::vector<std::thread::id> threads() {
    std::lock_guard lock(mutex_);
    return threads_;
  }
  std::atomic<bool> lost_{false};

 private:
  std::mutex mutex_;
  std::vector<std::thread::id> threads_;
};

// A TickingLine on one end of a socket pair, with the handler it is started on;
// the test writes to the far end, or closes it.
template <class Handler>
class LineOnSocketPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    far_end = fds[1];
    line.emplace(fds[0], waker);
  }
  void TearDown() override {
    if (line) line->stop();
    close_far_end();
  }
  void close_far_end() {
    if (far_end >= 0) close(far_end);
    far_end = -1;
  }

  Waker waker;
  Handler handler;
  std::optional<TickingLine> line;
  int far_end = -1;
};

class FdLineTicks : public LineOnSocketPair<RecordingHandler> {};
class FdLineHandOver : public LineOnSocketPair<ThreadRecordingHandler> {};

// The reader asks for its interval on every pass: one made shorter while it
// sleeps through a long one counts as soon as the reader is woken, as a device
// line's modem watch needs when a program starts waiting for CTS.
TEST_F(FdLineTicks, AShorterIntervalCountsOnceTheReaderIsWoken) {
  line->interval_ms = 600'000;
  line->start(handler);
  // A byte through the line: the reader has begun its passes with the long interval.
  ASSERT_EQ(write(far_end, "x", 1), 1);
  ASSERT_EQ(handler.wait_bytes(1).size(), 1u);
  line->interval_ms = 1;
  line->wake();
  EXPECT_GE(handler.wait_statuses(3).size(), 3u);
}

// One wait of a program thread on the waker, as the front-ends wait.
void wait_once(Waker& waker, int timeout_ms) {
  const int wait_ms = waker.begin_wait(timeout_ms);
  pollfd entry{waker.fd(), POLLIN, 0};
  poll(&entry, 1, wait_ms);
  waker.drain();
}

// Bytes that arrive while the program thread waits are read by that thread
// itself (one thread woken per arrival, not the reader and then the program);
// a program thread that never waits still gets them from the reader.
TEST_F(FdLineHandOver, TheWaitingThreadReadsAndABusyOneIsReadFor) {
  line->start(handler);
  const auto program = std::this_thread::get_id();
  constexpr std::size_t rounds = 20;
  for (std::size_t round = 0; round < rounds; ++round) {
    ASSERT_EQ(write(far_end, "x", 1), 1);
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    while (handler.threads().size() <= round && std::chrono::steady_clock::now() < limit) {
      wait_once(waker, 100);
    }
  }
  const auto threads = handler.threads();
  ASSERT_EQ(threads.size(), rounds);
  // A thread held up for long between its waits is read for: most, not all.
  EXPECT_GE(std::count(threads.begin(), threads.end(), program), 10);

  // Busy: no wait at all from here on.
  ASSERT_EQ(write(far_end, "y", 1), 1);
  const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (handler.threads().size() <= rounds && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(handler.threads().size(), rounds + 1);
  EXPECT_NE(handler.threads().back(), program);
}

// Bytes that follow each other quickly are gathered: once two reads came within
// a few milliseconds, the next wait leaves the line alone for that long (a byte
// arriving does not end it) and reads what came when it ends.
TEST_F(FdLineHandOver, BytesInQuickSuccessionAreGatheredForAFewMilliseconds) {
  line->start(handler);
  const auto wait_for_count = [&](std::size_t count) {
    const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
    while (handler.threads().size() < count && std::chrono::steady_clock::now() < limit) {
      wait_once(waker, 100);
    }
    return handler.threads().size() >= count;
  };
  bool gathered = false;
  // A thread held up between its two reads (or read for by the reader) tries again.
  for (int attempt = 0; attempt < 50 && !gathered; ++attempt) {
    const std::size_t before = handler.threads().size();
    ASSERT_EQ(write(far_end, "a", 1), 1);
    ASSERT_TRUE(wait_for_count(before + 1));
    ASSERT_EQ(write(far_end, "b", 1), 1);
    ASSERT_TRUE(wait_for_count(before + 2));
    const int cap_ms = waker.begin_wait(-1);
    if (cap_ms < 0) {
      waker.drain();
      continue;
    }
    gathered = true;
    EXPECT_LE(cap_ms, Waker::gather_ms);
    // A sooner moment waits for the gathering's end, but a look that must not block stays one.
    EXPECT_EQ(waker.begin_wait(0), 0);
    ASSERT_EQ(write(far_end, "c", 1), 1);
    pollfd entry{waker.fd(), POLLIN, 0};
    EXPECT_EQ(poll(&entry, 1, 0), 0) << "a byte ended a gathering wait";
    poll(&entry, 1, cap_ms);
    waker.drain();
    EXPECT_TRUE(wait_for_count(before + 3));
  }
  EXPECT_TRUE(gathered);

  // A burst is no slow stream: after reads of many bytes the next wait watches
  // the line, so a fast line is read as fast as it comes.
  const std::string burst(4096, 'z');
  for (int round = 0; round < 2; ++round) {
    const std::size_t before = handler.threads().size();
    ASSERT_EQ(write(far_end, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    ASSERT_TRUE(wait_for_count(before + burst.size()));
  }
  EXPECT_EQ(waker.begin_wait(-1), -1) << "a burst was gathered";
  waker.drain();
}

// The far end going away while the program thread waits is reported once, and
// the waits no longer watch the dead descriptor (which would wake them at once
// for ever).
TEST_F(FdLineHandOver, ALineLostWhileHandedOverIsReportedAndNoLongerWakesTheWaits) {
  line->start(handler);
  wait_once(waker, 50);
  close_far_end();
  const auto limit = std::chrono::steady_clock::now() + testing_support::wait_limit;
  while (!handler.lost_ && std::chrono::steady_clock::now() < limit) wait_once(waker, 100);
  ASSERT_TRUE(handler.lost_);
  // The reader that reported the loss may still notify once after the handler
  // returned; a dead descriptor left in the set would wake every wait instead.
  pollfd entry{waker.fd(), POLLIN, 0};
  int quiet_waits = 0;
  for (int wait = 0; wait < 5 && quiet_waits == 0; ++wait) {
    waker.drain();
    if (poll(&entry, 1, 200) == 0) ++quiet_waits;
  }
  EXPECT_EQ(quiet_waits, 1) << "every wait was woken after the loss";
}

}  // namespace
}  // namespace pc
