#include "pc/posix/last_resort.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace pc {
namespace {

void say_restored() {
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, "restored\n", 9);
}

// An exception nobody catches, here in a second thread as a serial reader's
// would be: the terminal is given back first, then the program says what it was.
TEST(LastResortDeathTest, AnUncaughtExceptionEndsWithTheMessageAfterTheRestore) {
  EXPECT_EXIT(
      {
        install_last_resort("station");
        set_last_resort_restore(say_restored);
        std::thread([] { throw std::runtime_error("no more ring"); }).join();
      },
      ::testing::ExitedWithCode(70), "^restored\nstation: internal error: no more ring\n$");
  EXPECT_EXIT(
      {
        install_last_resort("station");
        std::thread([] { throw 42; }).join();
      },
      ::testing::ExitedWithCode(70), "^station: internal error: an exception of unknown type\n$");
}

TEST(LastResort, TheTextNamesTheProgramAndTheFailure) {
  EXPECT_EQ(internal_error_text("pixconv", std::make_exception_ptr(std::bad_alloc())),
            "pixconv: internal error: std::bad_alloc");
  EXPECT_EQ(internal_error_text("pixconv", nullptr),
            "pixconv: internal error: ended without an exception");
}

}  // namespace
}  // namespace pc
