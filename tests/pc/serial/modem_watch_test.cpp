#include "pc/serial/modem_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pc {
namespace {

constexpr int quick = ModemWatch::quick_ms;
constexpr int slow = ModemWatch::slow_ms;
constexpr int lasts = ModemWatch::wait_lasts_ms;

// One moment of a run: the program may read the lines (CTS on or off), then
// the reader asks for its interval, with or without bytes waiting to go out.
struct Step {
  std::int64_t at_ms;
  enum { none, cts_on, cts_off } read;
  bool output_waiting;
  int interval_ms;
  bool wake = false;  // what program_read answered
};

void run_steps(const char* name, const std::vector<Step>& steps) {
  ModemWatch watch;
  for (const Step& step : steps) {
    bool wake = false;
    if (step.read != Step::none) wake = watch.program_read(step.at_ms, step.read == Step::cts_on);
    EXPECT_EQ(wake, step.wake) << name << " at " << step.at_ms;
    EXPECT_EQ(watch.interval_ms(step.at_ms, step.output_waiting), step.interval_ms)
        << name << " at " << step.at_ms;
  }
}

TEST(ModemWatch, QuickOnlyWhileSomethingWaitsOnTheLines) {
  run_steps("idle", {{0, Step::none, false, slow}, {100'000, Step::none, false, slow}});
  run_steps("bytes waiting to go out",
            {{0, Step::none, true, quick}, {5, Step::none, false, slow}});
  // CTS on is no wait: a program sending while the TNC takes it.
  run_steps("CTS on", {{0, Step::cts_on, false, slow}, {10, Step::cts_on, false, slow}});
  run_steps("a wait for CTS, asked once", {{1000, Step::cts_off, false, quick, true},
                                           {1000 + lasts - 1, Step::none, false, quick},
                                           {1000 + lasts, Step::none, false, slow}});
  // Asked every tick, the wait stays quick; the reader is woken only when it begins.
  run_steps("a wait for CTS, asked every tick", {{0, Step::cts_off, false, quick, true},
                                                 {55, Step::cts_off, false, quick},
                                                 {110, Step::cts_off, false, quick},
                                                 {110 + lasts - 1, Step::none, false, quick},
                                                 {110 + lasts, Step::none, false, slow}});
  run_steps("CTS back: the wait ends once the program stops asking",
            {{0, Step::cts_off, false, quick, true},
             {55, Step::cts_on, false, quick},
             {lasts, Step::cts_on, false, slow}});
  run_steps("a second wait, after the first is over, wakes the reader again",
            {{0, Step::cts_off, false, quick, true},
             {lasts + 500, Step::none, false, slow},
             {lasts + 600, Step::cts_off, false, quick, true}});
}

}  // namespace
}  // namespace pc
