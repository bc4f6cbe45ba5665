/*
 * Checks that make_display builds a headless display, names the culprit in its error when it
 * refuses a request, and leaves SDL out of the process's memory map for a headless display.
 */
#include "pc/display/make_display.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace pc {
namespace {

TEST(MakeDisplay, KindsAndErrors) {
  const auto headless = make_display("headless", "t");
  ASSERT_TRUE(headless) << headless.error();
  EXPECT_NE(headless->display, nullptr);

  const auto unknown = make_display("vga", "t");
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("vga"), std::string::npos);

  setenv("PC_KEYS", "/nonexistent/keys", 1);
  const auto no_keys = make_display("headless", "t");
  // Unset before the assertions: a failing ASSERT returns from the test and would leave the bad
  // path set for later make_display calls.
  unsetenv("PC_KEYS");
  ASSERT_FALSE(no_keys);
  EXPECT_NE(no_keys.error().find("/nonexistent/keys"), std::string::npos);

  const std::string help = display_help();
  for (const char* needle : {"--display tty", "--display window", "F12", "Ctrl-]", "Alt-F1"}) {
    EXPECT_NE(help.find(needle), std::string::npos) << needle;
  }
}

// SDL and what it pulls in are mapped only once a window is asked for; this
// process links the front-ends but opens none.
TEST(MakeDisplay, OtherFrontEndsLeaveSdlUnloaded) {
  const auto headless = make_display("headless", "t");
  ASSERT_TRUE(headless) << headless.error();
  ASSERT_NE(headless->display, nullptr);
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  // An unreadable map would give an empty string, and the search below would then pass without
  // having looked at anything.
  ASSERT_FALSE(mapped.empty());
  EXPECT_EQ(mapped.find("libSDL2"), std::string::npos);
}

}  // namespace
}  // namespace pc
