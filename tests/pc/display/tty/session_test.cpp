// The terminal must come back as it was on every way out of a program: normal
// end, exit(), fatal signals and crashes, and while the program is stopped.
#include "pc/display/tty/session.hpp"
#include "pc/posix/quit_signal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

namespace pc {
namespace {

constexpr const char* enter_text = "<enter>";
constexpr const char* restore_text = "<restore>";

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL | IXON;
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    cooked = t;
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    close(master);
    close(slave);
  }

  // Runs body in a child that owns a session on the pty's slave side.
  template <typename Body>
  void start(Body body) {
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Its own process group, whose parent is in this session: not orphaned, so
      // SIGTSTP stops it.
      setpgid(0, 0);
      {
        TerminalSession session(slave, slave, enter_text, restore_text);
        body();
      }
      _exit(0);
    }
  }

  // What the child wrote to the terminal until the text appears (at most 5 s).
  std::string read_until(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
    return output;
  }

  // waitpid with a time-out; options as for waitpid.
  int wait_child(int options) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t r = waitpid(child, &status, options | WNOHANG);
      if (r == child) {
        if (!WIFSTOPPED(status)) child = -1;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the child did not change state";
    return -1;
  }

  bool slave_is_cooked() const {
    termios now{};
    tcgetattr(slave, &now);
    return (now.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG) &&
           (now.c_iflag & (ICRNL | IXON)) == (ICRNL | IXON);
  }

  int master = -1, slave = -1;
  termios cooked{};
  pid_t child = -1;
  std::string output;
};

TEST_F(TerminalSessionTest, RawWhileActiveAndRestoredByTheDestructor) {
  start([this] {
    termios now{};
    tcgetattr(slave, &now);
    const bool raw = (now.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (now.c_iflag & IXON) == 0;
    _exit(raw ? 10 : 11);  // leaves without restoring: the parent only asks about raw mode
  });
  const int status = wait_child(0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 10) << "ISIG, IXON, ICANON and ECHO must be off";

  tcsetattr(slave, TCSANOW, &cooked);
  start([] {});
  const int normal = wait_child(0);
  ASSERT_TRUE(WIFEXITED(normal));
  EXPECT_NE(read_until(restore_text).find(restore_text), std::string::npos);
  EXPECT_TRUE(slave_is_cooked());
}

TEST_F(TerminalSessionTest, RestoredOnExitSignalsAndCrashes) {
  struct Case {
    const char* what;
    int signal;  // 0: exit()
  };
  for (const Case c : {Case{"exit()", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP},
                       Case{"SIGSEGV", SIGSEGV}, Case{"SIGABRT", SIGABRT}}) {
    output.clear();
    start([&c] {
      if (c.signal == 0) std::exit(7);
      raise(c.signal);
      _exit(99);  // not reached: the default action ends the process
    });
    const int status = wait_child(0);
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.what;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal)
          << c.what << ": the signal's own action must still end the program";
    }
    const std::string written = read_until(restore_text);
    EXPECT_NE(written.find(restore_text), std::string::npos) << c.what << ": " << written;
    EXPECT_TRUE(slave_is_cooked()) << c.what;
  }
}

// A running program ends by itself on the first SIGTERM and gives the terminal back
// on its way out; a second signal still restores it at once.
TEST_F(TerminalSessionTest, WhileArmedTheFirstTermOnlyAsksAndASecondRestoresAndEnds) {
  const int in = slave;
  start([in] {
    const quit_signal::Armed armed(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    raise(SIGTERM);
    if (quit_signal::due() != SIGTERM) _exit(3);
    termios now{};
    tcgetattr(in, &now);
    if ((now.c_lflag & ICANON) != 0) _exit(4);  // given back too early
    raise(SIGTERM);
    _exit(99);
  });
  const int status = wait_child(0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_NE(read_until(restore_text).find(restore_text), std::string::npos);
  EXPECT_TRUE(slave_is_cooked());
}

TEST_F(TerminalSessionTest, StopRestoresAndContinueTakesTheTerminalAgain) {
  start([] {
    raise(SIGTSTP);
    // Resumed: stay until killed.
    for (;;) pause();
  });
  const int stopped = wait_child(WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(stopped));
  EXPECT_NE(read_until(restore_text).find(restore_text), std::string::npos);
  EXPECT_TRUE(slave_is_cooked()) << "a stopped program leaves the shell a usable terminal";

  output.clear();
  kill(child, SIGCONT);
  EXPECT_NE(read_until(enter_text).find(enter_text), std::string::npos);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (slave_is_cooked() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(slave_is_cooked()) << "raw again after SIGCONT";
}

}  // namespace
}  // namespace pc
