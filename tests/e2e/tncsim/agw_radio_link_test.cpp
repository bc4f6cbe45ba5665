// Two kestra stations over a real AX.25 link: each kestra (in tmux) on a
// tncsim whose TNC is bridged over AGW to its own sound-card stack, the two
// stacks' audio joined on loopback at 1200 baud. One station connects, both
// exchange lines in converse mode, and one disconnects.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/pc/serial/child_process.hpp"
#include "tests/support/radio_loopback.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::Count;
using testing_support::RadioLoopback;
using testing_support::TmuxServer;

// Each step over the air takes a second or two; a busy machine gets more.
constexpr auto air_wait = std::chrono::seconds(30);

class AgwRadioLink : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
    if (const std::string why = RadioLoopback::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    const fs::path build = STATION_BINARY_DIR;
    for (const fs::path& program :
         {build / "tncsim" / "tncsim", build / "kestra" / "app" / "kestra"}) {
      if (!fs::exists(program)) GTEST_SKIP() << program << " is not built";
    }
    tmux.emplace("agw");
    ASSERT_TRUE(tmux->ok());
    radio.emplace(tmux->dir());
    if (const std::string why = radio->WaitReady(); !why.empty()) {
      GTEST_SKIP() << "direwolf cannot run here: " << why;
    }
    for (int i = 0; i < 2; ++i) {
      const fs::path ptys = tmux->dir() / ("p" + std::to_string(i));
      bridges[i] = std::make_unique<ChildProcess>(
          std::vector<std::string>{(build / "tncsim" / "tncsim").string(), "--tncs", "1",
                                   "--rfc2217-port", "0", "--pty-dir", ptys.string(), "--agw",
                                   radio->agw_address(i)},
          (tmux->dir() / ("tncsim" + std::to_string(i) + ".log")).string());
      for (int attempt = 0; attempt < 200 && !fs::exists(ptys / "tnc1"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(fs::exists(ptys / "tnc1")) << "tncsim made no pty";
      ASSERT_TRUE(tmux->Start(station(i), (build / "kestra" / "app" / "kestra").string() +
                                              " --display tty --com3 " + (ptys / "tnc1").string()));
      ASSERT_TRUE(tmux->WaitFor(station(i), "\u2550\u2550 KESTRA \u2550\u2550"));
    }
  }
  void TearDown() override {
    tmux.reset();  // the kestras first, then their bridges, then the stacks
    for (auto& bridge : bridges) bridge.reset();
    radio.reset();
  }

  static std::string station(int i) { return i == 0 ? "a" : "b"; }
  void Send(int i, const std::string& keys) { ASSERT_TRUE(tmux->Send(station(i), keys)); }
  // Types text on station i (literally) and then Enter.
  void TypeLine(int i, const std::string& text) {
    Send(i, "-l '" + text + "'");
    Send(i, "Enter");
  }
  ::testing::AssertionResult WaitFor(int i, const std::string& part, std::size_t times = 1) {
    const auto limit = std::chrono::steady_clock::now() + air_wait;
    std::string screen;
    while (std::chrono::steady_clock::now() < limit) {
      screen = tmux->Screen(station(i));
      if (Count(screen, part) >= times) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ::testing::AssertionFailure()
           << "station " << station(i) << ": no " << times << " x \"" << part << "\" on:\n"
           << screen << "\nstack log:\n"
           << radio->log(i).substr(0, 4000);
  }

  std::optional<TmuxServer> tmux;
  std::optional<RadioLoopback> radio;
  std::array<std::unique_ptr<ChildProcess>, 2> bridges;
};

TEST_F(AgwRadioLink, TwoStationsConnectTalkInConverseModeAndDisconnect) {
  for (int i = 0; i < 2; ++i) {
    Send(i, "Enter");
    ASSERT_TRUE(WaitFor(i, "cmd:"));
  }
  TypeLine(0, "MYCALL N0AAA");
  TypeLine(0, "PACLEN 32");
  TypeLine(1, "MYCALL N0BBB");
  ASSERT_TRUE(WaitFor(0, "cmd:", 3));
  ASSERT_TRUE(WaitFor(1, "cmd:", 2));

  TypeLine(0, "C N0BBB");
  ASSERT_TRUE(WaitFor(0, "*** CONNECTED to N0BBB"));
  ASSERT_TRUE(WaitFor(1, "*** CONNECTED to N0AAA"));

  TypeLine(0, "Hello from the first station, over the air.");
  ASSERT_TRUE(WaitFor(1, "Hello from the first station, over the air."));
  TypeLine(1, "Heard you, and this comes back.");
  ASSERT_TRUE(WaitFor(0, "Heard you, and this comes back."));

  // A line longer than PACLEN goes as several packets and arrives whole.
  const std::string long_line =
      "This line is longer than thirty-two bytes, so it travels in three packets.";
  TypeLine(0, long_line);
  ASSERT_TRUE(WaitFor(1, long_line));
  EXPECT_GE(Count(radio->log(0), "pid=0xf0)"), 5u) << "the long line went as one frame";

  Send(0, "F1");
  TypeLine(0, "D");
  ASSERT_TRUE(WaitFor(0, "*** DISCONNECTED"));
  ASSERT_TRUE(WaitFor(1, "*** DISCONNECTED"));
}

}  // namespace
