// The kestra program in a real terminal (a tmux pane): it starts, takes typed
// commands to its TNC and shows the answers, and Alt-Q ends it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/support/program_path.hpp"
#include "tests/support/tmux_fixture.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::Count;

class KestraInTmux : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    // Short, so the pty's path fits on one row of the credit block.
    if (!StartTmux("ke2e", {"kestra"})) return;
    kestra = Program("kestra");
  }

  void Start(const std::string& session, const std::string& command) {
    ASSERT_TRUE(tmux->Start(session, command));
  }
  std::string Screen() { return tmux->Screen("kestra"); }
  void Send(const std::string& keys) { ASSERT_TRUE(tmux->Send("kestra", keys)); }
  bool SessionRunning(const std::string& session) { return tmux->Running(session); }
  ::testing::AssertionResult WaitFor(const std::string& part, std::size_t times = 1) {
    return tmux->WaitFor("kestra", part, times);
  }

  // Enter gets the prompt, a command gets its answer and the prompt again, and
  // Alt-Q ends the program.
  void TalkToTheTnc() {
    ASSERT_TRUE(WaitFor("KESTRA"));
    ASSERT_TRUE(WaitFor("\u2550\u2550 KESTRA \u2550\u2550"));  // the title rule
    const std::size_t prompts = Count(Screen(), "cmd:");
    Send("Enter");
    ASSERT_TRUE(WaitFor("cmd:", prompts + 1));
    Send("MYCALL Enter");
    // The TNC's answer; its command echo is off, so the line shows as kestra echoes it.
    ASSERT_TRUE(WaitFor("MYCALL N0CALL-1"));
    ASSERT_TRUE(WaitFor("cmd:", prompts + 2));
    Send("M-q");
    for (int attempt = 0; attempt < 200 && SessionRunning("kestra"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(SessionRunning("kestra")) << "Alt-Q did not end kestra:\n" << Screen();
  }

  fs::path kestra;
};

TEST_F(KestraInTmux, BuiltInSimulatedTncAnswersTypedCommands) {
  Start("kestra", kestra.string() + " --display tty");
  TalkToTheTnc();
}

// An early exit leaves nothing for the shell: no answer to a start-up query in
// its next command line, and the pane's title as it was.
TEST_F(KestraInTmux, EarlyAndNormalExitsLeaveTheShellAndTitleAlone) {
  Start("kestra", "sh");
  const std::string tmux_command = "tmux -S " + (dir / "socket").string() + " ";
  testing_support::Shell(tmux_command + "select-pane -t kestra -T before");
  ASSERT_TRUE(tmux->Send(
      "kestra", "'" + kestra.string() + " --display tty --heap-kb 40; echo E\"\"XIT' Enter"));
  ASSERT_TRUE(WaitFor("EXIT"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a late answer would be here
  Send("'echo C\"\"LEAN' Enter");
  ASSERT_TRUE(WaitFor("\nCLEAN"));
  EXPECT_NE(Screen().find("kestra: out of memory: the heap cannot hold"), std::string::npos)
      << Screen();
  // A whole run, ended with Alt-Q.
  Send("'" + kestra.string() + " --display tty; echo D\"\"ONE' Enter");
  ASSERT_TRUE(WaitFor("KESTRA"));
  Send("M-q");
  ASSERT_TRUE(WaitFor("DONE"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Send("'echo A\"\"GAIN' Enter");
  ASSERT_TRUE(WaitFor("\nAGAIN"));
  EXPECT_EQ(testing_support::Shell(tmux_command + "display -p -t kestra '#{pane_title}'"),
            "before\n");
}

TEST_F(KestraInTmux, SimulatorProgramOnAPtyAnswersTypedCommands) {
  const fs::path tncsim = testing_support::ProgramPath(STATION_BINARY_DIR, "tncsim");
  if (!fs::exists(tncsim)) FAIL() << "tncsim is not built: " << tncsim;
  const fs::path ptys = dir / "ptys";
  Start("sim", tncsim.string() + " --pty-dir " + ptys.string() + " --rfc2217-port 0");
  for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc1"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(fs::exists(ptys / "tnc1")) << "tncsim made no pty";
  Start("kestra", kestra.string() + " --display tty --com3 " + (ptys / "tnc1").string());
  ASSERT_TRUE(WaitFor("COM3: " + (ptys / "tnc1").string()));
  TalkToTheTnc();
}

// A paste far longer than the keyboard queue reaches the TNC whole and in order:
// kestra leaves the terminal's input unread while its queue is full.
TEST_F(KestraInTmux, AHundredKilobytePasteGoesOutWholeOnTheWire) {
  // The test holds the pty's master: what kestra writes to the slave is the wire.
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave = ptsname(master);

  // Printable text in lines of up to 100 characters; tmux pastes a line end as Return.
  std::mt19937 random(12);
  const std::string alphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;!?-+=/()*#@";
  std::string pasted;
  std::string expected;
  while (pasted.size() < 100 * 1024) {
    const std::size_t length = 1 + random() % 100;
    for (std::size_t i = 0; i < length; ++i) pasted += alphabet[random() % alphabet.size()];
    expected += pasted.substr(pasted.size() - length);
    pasted += '\n';
    expected += '\r';
  }
  const fs::path paste_file = dir / "paste.txt";
  std::ofstream(paste_file, std::ios::binary) << pasted;

  Start("kestra", kestra.string() + " --display tty --com3 " + slave);
  ASSERT_TRUE(WaitFor("COM3: " + slave));
  ASSERT_TRUE(WaitFor("\u2550\u2550 KESTRA \u2550\u2550"));
  ASSERT_TRUE(tmux->Paste("kestra", paste_file.string()));

  std::string wire;
  // Until all has come, or nothing more comes for a while.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (wire.size() < expected.size() && std::chrono::steady_clock::now() < limit) {
    pollfd entry{master, POLLIN, 0};
    if (poll(&entry, 1, 200) != 1) continue;
    limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    char buffer[4096];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) break;
    wire.append(buffer, static_cast<std::size_t>(got));
  }
  EXPECT_EQ(wire.size(), expected.size());
  const auto mismatch = std::mismatch(wire.begin(), wire.end(), expected.begin(), expected.end());
  EXPECT_TRUE(wire == expected) << "first difference at byte " << (mismatch.first - wire.begin());
  Send("M-q");
  for (int attempt = 0; attempt < 200 && SessionRunning("kestra"); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(master);
}

}  // namespace
