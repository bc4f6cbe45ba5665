#pragma once
// Two kestra programs in tmux, each in its own folder on one of tncsim's ptys,
// the first connected through the simulated air to the second or to a call.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/tmux_fixture.hpp"
#include "tests/support/tmux_server.hpp"

namespace testing_support {

class TwoStationsFixture : public TmuxFixture {
 protected:
  // Call first in SetUp, as StartTmux.
  bool StartTmuxStations(const std::string& stem) {
    if (!StartTmux(stem, {"kestra", "tncsim"})) return false;
    kestra = Program("kestra");
    tncsim = Program("tncsim");
    return true;
  }

  // tncsim with its options, then a kestra in folder a on its first pty and in b
  // on its second; a connects to call.
  void StartStations(const std::string& tncsim_options, const std::string& call = "N0CALL-2") {
    const std::filesystem::path ptys = dir / "ptys";
    ASSERT_TRUE(tmux->Start("sim", tncsim.string() + " --pty-dir " + ptys.string() +
                                       " --rfc2217-port 0 " + tncsim_options));
    for (int attempt = 0; attempt < 200 && !std::filesystem::exists(ptys / "tnc2"); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(std::filesystem::exists(ptys / "tnc2")) << "tncsim made no ptys";
    for (const char* station : {"a", "b"}) {
      std::filesystem::create_directory(dir / station);
      const std::string pty = (ptys / (station[0] == 'a' ? "tnc1" : "tnc2")).string();
      ASSERT_TRUE(tmux->Start(station, "cd " + (dir / station).string() + " && " + kestra.string() +
                                           " --display tty --com3 " + pty));
      ASSERT_TRUE(tmux->WaitFor(station, "COM3: " + pty));
      // The TNC's prompt shows the station reads its line, so the call below
      // cannot reach a station that is still starting.
      Send(station, "Enter");
      ASSERT_TRUE(tmux->WaitFor(station, "cmd:"));
    }
    Send("a", "CONNECT Space " + call + " Enter");
    ASSERT_TRUE(tmux->WaitFor("a", "CONNECTED to"));
    if (call == "N0CALL-2") {
      ASSERT_TRUE(tmux->WaitFor("b", "CONNECTED to"));
    }
  }

  void Send(const std::string& station, const std::string& keys) {
    ASSERT_TRUE(tmux->Send(station, keys));
  }

  // Waits up to timeout for part on the station's screen.
  ::testing::AssertionResult WaitLong(const std::string& station, const std::string& part,
                                      std::chrono::seconds timeout = std::chrono::seconds(90)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string screen;
    while (std::chrono::steady_clock::now() < end) {
      screen = tmux->Screen(station);
      if (Count(screen, part) > 0) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure() << "no \"" << part << "\" on " << station << ":\n"
                                         << screen;
  }

  std::filesystem::path kestra;
  std::filesystem::path tncsim;
};

}  // namespace testing_support
