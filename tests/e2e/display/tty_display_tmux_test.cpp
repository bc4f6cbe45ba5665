// The terminal front-end inside a real tmux pane: what it draws and what the
// keys tmux sends become.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/tmux_server.hpp"

namespace {

// Returns what the shell command wrote to standard output. The exit status is ignored, and a pipe
// that cannot be opened also gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 4096> buffer{};
  while (const std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe))
    out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

// A file that does not exist yet reads as empty, which lets wait_for_log poll before the probe has
// created its log.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the probe in an 80 by 25 pane of a tmux server of its own. Tests see the probe from two
// sides: its log file and the captured pane.
class TmuxPane : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
    // The process id keeps test processes running at the same time out of each other's
    // directories.
    dir = std::filesystem::temp_directory_path() / ("tty_e2e_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // A private socket and an empty configuration keep the user's own tmux server and key bindings
    // out of the test. The trailing space lets subcommands be appended directly.
    tmux = "TERM=xterm-256color tmux -S " + (dir / "socket").string() + " -f /dev/null ";
    log = dir / "keys.log";
    // COLORTERM is removed so that the developer's terminal cannot influence the colours the probe
    // chooses; the test looks for 16-colour codes.
    const std::string start = tmux + "new-session -d -x 80 -y 25 -s probe 'env -u COLORTERM " +
                              std::string(PROBE_PATH) + " " + log.string() + "'";
    ASSERT_EQ(std::system(start.c_str()), 0);
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too; tmux is still empty then and there is nothing to
    // clean up.
    if (!tmux.empty()) {
      // The server goes first, because its socket and the probe's log are in the directory removed
      // next.
      std::system((tmux + "kill-server 2>/dev/null").c_str());
      std::filesystem::remove_all(dir);
    }
  }
  // Waits (at most 10 s) until the log holds text.
  bool wait_for_log(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (read_file(log).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The -e option keeps the colour escape sequences in the text, which the colour checks search
  // for.
  std::string capture() { return run(tmux + "capture-pane -p -e -t probe"); }

  std::filesystem::path dir, log;
  std::string tmux;
};

TEST_F(TmuxPane, DrawsThePageAndDecodesTmuxKeys) {
  ASSERT_TRUE(wait_for_log("ready\n"));
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The log's "ready" does not prove that tmux has drawn the page, so the pane is captured until
  // the texts show. On timeout the last capture goes to the assertions, which print it.
  while (std::chrono::steady_clock::now() < deadline) {
    screen = capture();
    if (screen.find("HELLO") != std::string::npos && screen.find("R") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::istringstream lines(screen);
  std::string row1, row2, row3;
  std::getline(lines, row1);
  std::getline(lines, row2);
  std::getline(lines, row3);
  // Yellow (bright, ANSI 93) on blue (ANSI 44) before HELLO.
  const std::size_t hello = row1.find("HELLO");
  ASSERT_NE(hello, std::string::npos) << screen;
  const std::string before = row1.substr(0, hello);
  EXPECT_NE(before.find("93"), std::string::npos) << row1;
  EXPECT_NE(before.find("44"), std::string::npos) << row1;
  // The three box characters must be adjacent, with no escape sequence between them.
  EXPECT_NE(row2.find("\u2554\u2550\u2557"), std::string::npos) << row2;
  // PC red (4) is ANSI red (31), ten columns in.
  const std::size_t r = row3.find('R');
  ASSERT_NE(r, std::string::npos) << row3;
  EXPECT_NE(row3.substr(0, r).find("31"), std::string::npos) << row3;

  // Each key gives one log line in this order, scan code in the high byte and character in the
  // low: C-a becomes 1E01, F5 becomes 3F00.
  for (const char* key :
       {"F5", "M-x", "C-End", "C-a", "C-s", "Enter", "M-F1", "C-F10", "C-Home", "DC"}) {
    ASSERT_EQ(std::system((tmux + "send-keys -t probe " + key).c_str()), 0) << key;
  }
  ASSERT_EQ(std::system((tmux + "send-keys -t probe q").c_str()), 0);
  // Waiting for the last line makes the log complete before it is compared as a whole.
  ASSERT_TRUE(wait_for_log("done\n")) << read_file(log);
  EXPECT_EQ(read_file(log),
            "ready\n3F00\n2D00\n7500\n1E01\n1F13\n1C0D\n6800\n6700\n7700\n5300\n1071\ndone\n");
}

// Leaving at once, before the terminal has answered the start-up queries: the
// answers are read, not left for the shell's next command line.
TEST(TtyExit, AnswersToStartUpQueriesNeverReachTheShell) {
  if (!testing_support::TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
  testing_support::TmuxServer tmux("tty_exit");
  ASSERT_TRUE(tmux.ok());
  ASSERT_TRUE(tmux.Start("shell", "sh"));
  const std::string probe = std::string(PROBE_PATH) + " --exit-at-once";
  // The quotes inside E""XIT vanish when the shell runs echo, so the typed command itself cannot
  // satisfy the wait for EXIT.
  ASSERT_TRUE(
      tmux.Send("shell", "'" + probe + "; " + probe + "; " + probe + "; echo E\"\"XIT' Enter"));
  ASSERT_TRUE(tmux.WaitFor("shell", "EXIT"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a late answer would be here
  ASSERT_TRUE(tmux.Send("shell", "'echo C\"\"LEAN' Enter"));
  // The leading newline demands CLEAN at the start of a line, as echo prints it.
  EXPECT_TRUE(tmux.WaitFor("shell", "\nCLEAN"));
}

}  // namespace
