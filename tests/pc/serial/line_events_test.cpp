#include "pc/serial/line_events.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace pc {
namespace {

TEST(LineEvents, KeepsTheReasonAfterTheReturnButGivesItAndTheNoticeOnceEach) {
  LineEvents events;
  EXPECT_EQ(events.take_reason(), "");
  EXPECT_FALSE(events.take_back_notice());

  events.note_lost("");
  EXPECT_TRUE(events.lost());
  EXPECT_EQ(events.losses(), 1U);
  EXPECT_EQ(events.reason(), "line lost");

  events.note_back();
  EXPECT_FALSE(events.lost());
  EXPECT_EQ(events.reason(), "line lost");
  EXPECT_EQ(events.take_reason(), "");  // back: nothing to report
  EXPECT_TRUE(events.take_back_notice());
  EXPECT_FALSE(events.take_back_notice());

  events.note_lost("device unplugged");
  EXPECT_EQ(events.losses(), 2U);
  EXPECT_EQ(events.take_reason(), "device unplugged");
  EXPECT_EQ(events.take_reason(), "");
  EXPECT_TRUE(events.lost());

  events.clear_lost();
  EXPECT_FALSE(events.lost());
  EXPECT_EQ(events.losses(), 2U);
}

// The reader thread notes losses while the program thread asks; a loss seen
// always has its reason (and under the thread sanitizer, no race).
TEST(LineEvents, ALossSeenFromTheProgramThreadHasItsReason) {
  LineEvents events;
  std::atomic<bool> done{false};
  std::thread reader([&] {
    for (int i = 0; i < 2000; ++i) {
      events.note_lost("gone " + std::to_string(i));
      events.note_back();
    }
    done.store(true);
  });
  while (!done.load()) {
    if (events.lost()) {
      EXPECT_EQ(events.reason().rfind("gone ", 0), 0U);
    }
  }
  reader.join();
  EXPECT_EQ(events.losses(), 2000U);
  EXPECT_FALSE(events.lost());
}

}  // namespace
}  // namespace pc
