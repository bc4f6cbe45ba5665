#include "pc/machine/machine.hpp"
#include "pc/machine/startup_checks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <optional>

#include "pc/machine/program_exit.hpp"
#include "pc/posix/quit_signal.hpp"
#include "pc/video/text_dump.hpp"

namespace pc {
namespace {

// A front-end that records what the machine asks of it and hands over scripted
// keys, one pump after another.
class FakeDisplay final : public Display {
 public:
  void present(const Video&) override { ++presents; }
  void pump(Keyboard& keyboard) override {
    ++pumps;
    if (!keys.empty()) {
      keyboard.push(keys.front());
      keys.pop_front();
    }
  }
  void wait(int timeout_ms, Waker&) override {
    ++waits;
    last_timeout_ms = timeout_ms;
  }
  bool closed() const override { return is_closed; }
  bool owns_standard_streams() const override { return owns_streams; }

  int presents = 0, pumps = 0, waits = 0, last_timeout_ms = -1;
  std::deque<std::uint16_t> keys;
  bool is_closed = false;
  bool owns_streams = false;
};

class MachineTest : public ::testing::Test {
 protected:
  MachineTest() {
    auto owned = std::make_unique<FakeDisplay>();
    display = owned.get();
    machine = std::make_unique<Machine>(MachineOptions{}, clock, std::move(owned));
  }
  VirtualClock clock;
  FakeDisplay* display = nullptr;
  std::unique_ptr<Machine> machine;
};

TEST_F(MachineTest, ARunOfEmptyPollsWaitsForTheNextTick) {
  for (int i = 1; i < Machine::empty_polls_before_wait; ++i) machine->keyboard.key_waiting();
  EXPECT_EQ(clock.now_us(), 0u);
  machine->keyboard.key_waiting();  // the 64th empty poll
  EXPECT_EQ(clock.now_us(), clock.tick_start_us(1));
  EXPECT_EQ(display->presents, 1);  // the screen is shown before blocking
  EXPECT_EQ(display->pumps, 1);     // and input taken after
  EXPECT_EQ(display->waits, 0);     // virtual time does not sleep in the front-end
}

TEST_F(MachineTest, APollThatFindsSomethingStartsTheRunAfresh) {
  for (int i = 1; i < Machine::empty_polls_before_wait; ++i) machine->poll(false);
  machine->poll(true);
  for (int i = 1; i < Machine::empty_polls_before_wait; ++i) machine->poll(false);
  EXPECT_EQ(clock.now_us(), 0u);
  machine->poll(false);
  EXPECT_EQ(clock.tick_count(), 1u);
}

TEST_F(MachineTest, AReadBlocksUntilTheFrontEndDeliversAKey) {
  machine->poll(false);  // (no pump is due yet at time 0)
  EXPECT_EQ(display->pumps, 0);
  display->keys.push_back(key::f1);
  // The queue is empty, so read() waits; the wait's pump brings the key.
  EXPECT_EQ(machine->keyboard.read(), key::f1);
  EXPECT_EQ(clock.tick_count(), 1u);
}

TEST_F(MachineTest, PollsPumpInputEveryMillisecondAndPresentEvery16) {
  // The clock is looked at once in a round of polls.
  const auto poll_round = [&] {
    for (int i = 0; i < Machine::polls_per_clock_read; ++i) machine->poll(true);
  };
  poll_round();
  EXPECT_EQ(display->pumps, 0);
  clock.advance_us(1000);
  poll_round();
  EXPECT_EQ(display->pumps, 1);
  EXPECT_EQ(display->presents, 0);
  poll_round();
  EXPECT_EQ(display->pumps, 1);
  clock.advance_us(14'000);
  poll_round();
  EXPECT_EQ(display->presents, 0);
  clock.advance_us(1000);
  poll_round();
  EXPECT_EQ(display->presents, 1);
  EXPECT_EQ(display->pumps, 3);
}

// On the real clock an idle wait ends at the moment its caller gave, not at the
// next tick: the front-end is asked to wait that long (this one returns at once).
TEST(MachineIdle, AWaitLastsUntilTheCallersNextMomentOnTheRealClock) {
  enum class Moment { none, half_second_ahead, past, no_deadline, frame_due, frame_unchanged };
  struct Case {
    const char* name;
    Moment moment;
    int min_timeout_ms, max_timeout_ms;
  };
  const Case cases[] = {
      {"no moment: the next tick", Moment::none, 0, 55},
      {"half a second ahead", Moment::half_second_ahead, 450, 500},
      {"a moment already past: the next tick", Moment::past, 0, 55},
      {"no deadline: the longest idle wait", Moment::no_deadline, 950, 1000},
      {"bytes found since a frame shown just now: the wait ends when the next is due",
       Moment::frame_due, 0, 16},
      {"bytes found that left the screen as that frame shows it: no frame to wait for",
       Moment::frame_unchanged, 950, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RealClock clock;
    auto owned = std::make_unique<FakeDisplay>();
    FakeDisplay& display = *owned;
    Machine machine(MachineOptions{}, clock, std::move(owned));
    // The clock's first microsecond is past, and so is the first frame's time.
    clock.sleep_us(20'000);
    std::uint64_t wake_at = Machine::next_tick;
    if (c.moment == Moment::frame_due || c.moment == Moment::frame_unchanged) {
      machine.present();
      machine.poll(true);
      if (c.moment == Moment::frame_due) machine.video.text_page()[0] = 'A';
      wake_at = Machine::no_deadline;
    }
    if (c.moment == Moment::half_second_ahead) wake_at = clock.now_us() + 500'000;
    if (c.moment == Moment::past) wake_at = 1;
    if (c.moment == Moment::no_deadline) wake_at = Machine::no_deadline;
    for (int i = 0; i < Machine::empty_polls_before_wait; ++i) machine.poll(false, wake_at);
    EXPECT_EQ(display.waits, 1);
    EXPECT_GE(display.last_timeout_ms, c.min_timeout_ms);
    EXPECT_LE(display.last_timeout_ms, c.max_timeout_ms);
  }
}

// A blocking key read has nothing to do until the key comes: on the real clock it
// waits for the key (or a byte, or the front-end) as long as an idle wait may, not
// a tick at a time.
TEST(MachineIdle, ABlockingKeyReadWaitsForTheKeyNotTheTick) {
  RealClock clock;
  auto owned = std::make_unique<FakeDisplay>();
  FakeDisplay& display = *owned;
  Machine machine(MachineOptions{}, clock, std::move(owned));
  display.keys.push_back(key::enter);
  EXPECT_EQ(machine.keyboard.read(), key::enter);
  EXPECT_EQ(display.waits, 1);
  EXPECT_GE(display.last_timeout_ms, 950);
  EXPECT_LE(display.last_timeout_ms, 1000);
}

TEST_F(MachineTest, AClosedFrontEndEndsTheProgram) {
  display->is_closed = true;
  EXPECT_THROW(machine->wait(), ProgramExit);
}

TEST_F(MachineTest, TermOrHupEndsTheProgramAtItsNextWaitOrPoll) {
  const quit_signal::Armed armed(machine->waker.notify_fd());
  raise(SIGTERM);
  int code = -1;
  try {
    machine->refresh();  // a paced wait's look at the front-end
  } catch (const ProgramExit& exit) {
    code = exit.code;
  }
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_THROW(machine->wait(), ProgramExit) << "and at every wait until it has ended";
}

// Puts a pty's terminal side in place of a standard stream for the test's length.
class StreamOnTerminal {
 public:
  explicit StreamOnTerminal(int stream) : stream_(stream), saved_(dup(stream)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal < 0) return;
    dup2(terminal, stream_);
    close(terminal);
  }
  ~StreamOnTerminal() {
    dup2(saved_, stream_);
    close(saved_);
    if (master_ >= 0) close(master_);
  }

 private:
  int stream_, saved_, master_ = -1;
};

TEST_F(MachineTest, StandardStreamsGoOntoTheScreenWhenTheFrontEndOwnsThem) {
  display->owns_streams = true;
  {
    const StreamOnTerminal err(2), out(1);
    ASSERT_EQ(isatty(2), 1);
    machine->write_standard(2, "EGA found\nUsing CGA\r\n");
    machine->write_standard(1, "x");
  }
  EXPECT_EQ(text_at(machine->video, 1, 1, 10), "EGA found ");
  EXPECT_EQ(text_at(machine->video, 2, 1, 10), "Using CGA ");
  EXPECT_EQ(text_at(machine->video, 3, 1, 2), "x ");
}

TEST_F(MachineTest, RedirectedStreamsStillShowOnTheScreenAndOnlyHostProblemsLeaveIt) {
  display->owns_streams = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  machine->write_standard(1, "the banner\n");
  machine->write_standard(2, "an instruction\n");
  machine->write_host_diagnostic("COM1 could not be opened\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "COM1 could not be opened\n");
  EXPECT_EQ(text_at(machine->video, 1, 1, 11), "the banner ");
  EXPECT_EQ(text_at(machine->video, 2, 1, 15), "an instruction ");
  EXPECT_EQ(text_at(machine->video, 3, 1, 25), "COM1 could not be opened ");
}

TEST_F(MachineTest, StandardStreamsGoToTheRealStreamOtherwise) {
  testing::internal::CaptureStdout();
  machine->write_standard(1, "to stdout\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout\n");
  EXPECT_EQ(text_at(machine->video, 1, 1, 2), "  ");
}

TEST(StartupChecks, AnUnopenablePrinterIsSaidAndLeftOut) {
  const std::string folder = ::testing::TempDir() + "printer_check_" + std::to_string(getpid());
  struct Case {
    std::optional<std::string> path;
    std::string says;  // empty: nothing to say, option kept
  };
  const Case cases[] = {
      {std::nullopt, ""},
      {folder + "/no/such/dir/lpt1",
       "--printer " + folder +
           "/no/such/dir/lpt1: No such file or directory; going on without a printer"},
      {"/", "--printer /: Is a directory; going on without a printer"},
      {::testing::TempDir() + "printer_check_lpt1_" + std::to_string(getpid()), ""},
  };
  for (const Case& c : cases) {
    MachineOptions options;
    options.printer_path = c.path;
    const auto checked = check_printer(options);
    EXPECT_EQ(checked ? std::string() : checked.error(), c.says) << c.path.value_or("(none)");
    EXPECT_EQ(options.printer_path.has_value(), c.path.has_value() && c.says.empty());
  }
  std::remove((::testing::TempDir() + "printer_check_lpt1_" + std::to_string(getpid())).c_str());
}

TEST(Machine, TakesItsPartsFromTheOptions) {
  VirtualClock clock;
  MachineOptions options;
  options.adapter = Adapter::mono;
  options.heap_bytes = 64 * 1024;
  options.com_addresses[2] = "/dev/ttyUSB0";
  const Machine machine(options, clock, nullptr);
  EXPECT_EQ(machine.video.mode(), video_mode::mono80);
  EXPECT_EQ(machine.heap.budget(), 64u * 1024u);
  EXPECT_EQ(machine.com_address(1), "sim");
  EXPECT_EQ(machine.com_address(3), "/dev/ttyUSB0");
  EXPECT_EQ(machine.com_address(5), "");
  EXPECT_FALSE(machine.printer.attached());
}

TEST(Machine, WithoutAFrontEndWaitsOnTheWaker) {
  RealClock clock;
  Machine machine(MachineOptions{}, clock, nullptr);
  machine.waker.notify();
  const std::uint64_t tick = clock.tick_count();
  machine.wait();  // returns at once for the pending notification, or at the next tick
  EXPECT_LE(clock.tick_count(), tick + 2);
  // The notification was drained.
  pollfd pending{machine.waker.fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&pending, 1, 0), 0);
}

}  // namespace
}  // namespace pc
