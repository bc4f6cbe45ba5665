// The kestra program in a real terminal (a tmux pane): it starts, takes typed
// commands to its TNC and shows the answers, and Alt-Q ends it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::Count;
using testing_support::TmuxServer;

class KestraInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
    kestra = fs::path(STATION_BINARY_DIR) / "kestra" / "app" / "kestra";
    if (!fs::exists(kestra)) GTEST_SKIP() << "kestra is not built: " << kestra;
    // Short, so the pty's path fits on one row of the credit block.
    tmux.emplace("ke2e");
    ASSERT_TRUE(tmux->ok());
    dir = tmux->dir();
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
    ASSERT_TRUE(WaitFor("MYCALL", 2));  // the TNC's echo and the finished line's own
    ASSERT_TRUE(WaitFor("cmd:", prompts + 2));
    Send("M-q");
    for (int attempt = 0; attempt < 200 && SessionRunning("kestra"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(SessionRunning("kestra")) << "Alt-Q did not end kestra:\n" << Screen();
  }

  fs::path kestra;
  fs::path dir;
  std::optional<TmuxServer> tmux;
};

TEST_F(KestraInTmux, BuiltInSimulatedTncAnswersTypedCommands) {
  Start("kestra", kestra.string() + " --display tty");
  TalkToTheTnc();
}

TEST_F(KestraInTmux, SimulatorProgramOnAPtyAnswersTypedCommands) {
  const fs::path tncsim = fs::path(STATION_BINARY_DIR) / "tncsim" / "tncsim";
  if (!fs::exists(tncsim)) GTEST_SKIP() << "tncsim is not built: " << tncsim;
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

}  // namespace
