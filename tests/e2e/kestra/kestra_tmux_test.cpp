// The kestra program in a real terminal (a tmux pane): it starts, takes typed
// commands to its TNC and shows the answers, and Alt-Q ends it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
      output.append(buffer.data(), got);
    ::pclose(pipe);
  }
  return output;
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class KestraInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    kestra = fs::path(STATION_BINARY_DIR) / "kestra" / "kestra";
    if (!fs::exists(kestra)) GTEST_SKIP() << "kestra is not built: " << kestra;
    // Short, so the pty's path fits on one row of the credit block.
    std::string name = (fs::temp_directory_path() / "ke2eXXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    dir = name;
    tmux = "TERM=xterm-256color tmux -S " + (dir / "socket").string() + " -f /dev/null ";
  }
  void TearDown() override {
    if (!tmux.empty()) std::system((tmux + "kill-server 2>/dev/null").c_str());
    // A simulator killed with the server may still be removing its pty links.
    for (int attempt = 0; attempt < 50 && !dir.empty(); ++attempt) {
      std::error_code error;
      fs::remove_all(dir, error);
      if (!error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  void Start(const std::string& session, const std::string& command) {
    const std::string start =
        tmux + "new-session -d -x 80 -y 25 -s " + session + " '" + command + "'";
    ASSERT_EQ(std::system(start.c_str()), 0) << start;
  }
  std::string Screen() { return Shell(tmux + "capture-pane -p -t kestra"); }
  void Send(const std::string& keys) {
    ASSERT_EQ(std::system((tmux + "send-keys -t kestra " + keys).c_str()), 0) << keys;
  }
  bool SessionRunning(const std::string& session) {
    return std::system((tmux + "has-session -t " + session + " 2>/dev/null").c_str()) == 0;
  }

  // Waits (at most 10 s) until the screen holds `part` at least `times` times.
  ::testing::AssertionResult WaitFor(const std::string& part, std::size_t times = 1) {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Screen();
      if (Count(screen, part) >= times) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "no " << times << " x \"" << part << "\" on:\n"
                                         << screen;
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
  std::string tmux;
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
