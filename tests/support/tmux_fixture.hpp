#pragma once
// The start that end-to-end fixtures on a private tmux server share: the test is
// skipped where tmux is not installed and fails where a program it runs was not
// built; otherwise it has a server in a fresh folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/program_path.hpp"
#include "tests/support/tmux_server.hpp"

namespace testing_support {

class TmuxFixture : public ::testing::Test {
 protected:
  // Call first in SetUp; the fixture's own start goes on only when it returns
  // true. stem names the server's folder (short, so paths in it fit on a screen
  // row); programs are the built programs the test runs.
  bool StartTmux(const std::string& stem, std::initializer_list<std::string_view> programs) {
    StartOrStop(stem, programs);
    return !IsSkipped() && !HasFatalFailure();
  }
  static std::filesystem::path Program(std::string_view name) {
    return ProgramPath(STATION_BINARY_DIR, name);
  }

  std::filesystem::path dir;  // the server's folder
  std::optional<TmuxServer> tmux;

 private:
  void StartOrStop(const std::string& stem, std::initializer_list<std::string_view> programs) {
    if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
    for (const std::string_view name : programs) {
      const std::filesystem::path path = Program(name);
      if (!std::filesystem::exists(path)) FAIL() << name << " is not built: " << path;
    }
    tmux.emplace(stem);
    ASSERT_TRUE(tmux->ok());
    dir = tmux->dir();
  }
};

}  // namespace testing_support
