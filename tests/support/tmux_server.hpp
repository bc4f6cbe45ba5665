#pragma once
// A private tmux server for end-to-end tests: its own socket in a fresh temporary
// folder, 80 x 25 sessions, keys sent and the screen read back as text. The
// folder is short-named so paths in it fit on a screen row. A sanitizer report
// of a program in a session (the sanitizer builds) goes to a file in the folder,
// not to a pane that closes with it, and fails the test.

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
#include <system_error>
#include <thread>

namespace testing_support {

inline std::string Shell(const std::string& command) {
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

inline std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

class TmuxServer {
 public:
  static bool Available() { return !Shell("command -v tmux").empty(); }

  // stem names the temporary folder: /tmp/<stem>XXXXXX.
  explicit TmuxServer(const std::string& stem) {
    std::string name = (std::filesystem::temp_directory_path() / (stem + "XXXXXX")).string();
    if (::mkdtemp(name.data()) == nullptr) return;
    dir_ = name;
    // The sessions' programs inherit the environment of the server, which the first
    // command starts.
    const std::string reports = "log_path=" + (dir_ / "sanitizer").string();
    tmux_ = "TERM=xterm-256color ASAN_OPTIONS=" + SanitizerOptions("ASAN_OPTIONS", reports) +
            " UBSAN_OPTIONS=" + SanitizerOptions("UBSAN_OPTIONS", reports + ":print_stacktrace=1") +
            " tmux -S " + (dir_ / "socket").string() + " -f /dev/null ";
  }
  ~TmuxServer() {
    if (tmux_.empty()) return;
    std::system((tmux_ + "kill-server 2>/dev/null").c_str());
    ReportSanitizerFindings();
    // A program killed with the server may still be removing its files (a
    // simulator's pty links).
    for (int attempt = 0; attempt < 50; ++attempt) {
      std::error_code error;
      std::filesystem::remove_all(dir_, error);
      if (!error) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  bool ok() const { return !tmux_.empty(); }
  const std::filesystem::path& dir() const { return dir_; }

  ::testing::AssertionResult Start(const std::string& session, const std::string& command) {
    const std::string start =
        tmux_ + "new-session -d -x 80 -y 25 -s " + session + " '" + command + "'";
    if (std::system(start.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << start;
  }
  std::string Screen(const std::string& session) {
    return Shell(tmux_ + "capture-pane -p -t " + session);
  }
  // The screen with its colours as SGR sequences.
  std::string ScreenWithColours(const std::string& session) {
    return Shell(tmux_ + "capture-pane -p -e -t " + session);
  }
  ::testing::AssertionResult Send(const std::string& session, const std::string& keys) {
    if (std::system((tmux_ + "send-keys -t " + session + " " + keys).c_str()) == 0)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "send-keys " << keys;
  }
  // Pastes the file's bytes into the session as a terminal paste (line feeds as Return).
  ::testing::AssertionResult Paste(const std::string& session, const std::string& path) {
    const std::string paste =
        tmux_ + "load-buffer " + path + " && " + tmux_ + "paste-buffer -t " + session;
    if (std::system(paste.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << paste;
  }
  bool Running(const std::string& session) {
    return std::system((tmux_ + "has-session -t " + session + " 2>/dev/null").c_str()) == 0;
  }
  // Waits (at most 10 s) until the screen holds `part` at least `times` times.
  ::testing::AssertionResult WaitFor(const std::string& session, const std::string& part,
                                     std::size_t times = 1) {
    std::string screen;
    for (int attempt = 0; attempt < 200; ++attempt) {
      screen = Screen(session);
      if (Count(screen, part) >= times) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "no " << times << " x \"" << part << "\" on:\n"
                                         << screen;
  }

 private:
  // Ours after any the test run was given.
  static std::string SanitizerOptions(const char* variable, const std::string& ours) {
    const char* given = std::getenv(variable);
    return given != nullptr && *given != '\0' ? std::string(given) + ":" + ours : ours;
  }
  void ReportSanitizerFindings() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, error)) {
      if (!entry.path().filename().string().starts_with("sanitizer")) continue;
      std::ifstream file(entry.path());
      std::ostringstream report;
      report << file.rdbuf();
      ADD_FAILURE() << "a program in the tmux sessions reported:\n" << report.str();
    }
  }

  std::filesystem::path dir_;
  std::string tmux_;
};

}  // namespace testing_support
