// The real skyvane in a terminal (a tmux pane) against the real tncsim on a pty:
// the break key, F1's dialogue, a known picture painted at 9600 baud and saved,
// the TNC's MAXUSERS setting put back, and Esc.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_fixture.hpp"
#include "tests/support/tmux_server.hpp"

namespace {

namespace fs = std::filesystem;

// Few scans, so the whole picture arrives in about two seconds at 9600 baud.
constexpr int picture_lines = 24;

using testing_support::Count;

// Rows of 80 bytes, no byte 0 (so an unpainted byte shows) and no two rows alike.
std::vector<std::uint8_t> KnownPicture() {
  std::vector<std::uint8_t> rows(80 * picture_lines);
  for (int y = 0; y < picture_lines; ++y) {
    for (int x = 0; x < 80; ++x) rows[80 * y + x] = static_cast<std::uint8_t>((y * 29 + x * 7) | 1);
  }
  return rows;
}

class SkyvaneInTmux : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    if (!StartTmux("sve2e", {"skyvane", "tncsim"})) return;
    skyvane_ = Program("skyvane");
    tncsim_ = Program("tncsim");
  }

  void Start(const std::string& session, const std::string& command) {
    ASSERT_TRUE(tmux->Start(session, command));
  }
  // The simulator with the known picture as its WEFAX stream, on a pty only.
  void StartSimulator() {
    const std::vector<std::uint8_t> picture = KnownPicture();
    ASSERT_EQ(lodepng::encode((dir / "chart.png").string(), picture.data(), 640, picture_lines,
                              LCT_GREY, 1),
              0u);
    Start("sim", tncsim_.string() + " --pty-dir " + (dir / "ptys").string() +
                     " --rfc2217-port 0 --tncs 1 --echo --wefax " + (dir / "chart.png").string());
    for (int attempt = 0; attempt < 200 && !fs::exists(dir / "ptys" / "tnc1"); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dir / "ptys" / "tnc1")) << "tncsim made no pty";
  }
  std::string Screen() { return tmux->Screen("viewer"); }
  void Send(const std::string& keys) { ASSERT_TRUE(tmux->Send("viewer", keys)); }
  ::testing::AssertionResult WaitFor(const std::string& part, std::size_t times = 1) {
    return tmux->WaitFor("viewer", part, times);
  }

  fs::path skyvane_;
  fs::path tncsim_;
};

TEST_F(SkyvaneInTmux, PaintsTheSimulatorsPictureAndPutsTheTncBack) {
  StartSimulator();
  Start("viewer", "cd " + dir.string() + " && " + skyvane_.string() + " --drive C=" + dir.string() +
                      " --com1 " + (dir / "ptys" / "tnc1").string() + "; echo EXIT=$?; sleep 30");
  ASSERT_TRUE(WaitFor("Press any key to continue"));
  Send("x");
  ASSERT_TRUE(WaitFor("cmd:"));

  // The break key goes to the TNC like any other key; the viewer keeps running.
  Send("C-c");
  Send("'MAXUSERS 3/7' Enter");
  ASSERT_TRUE(WaitFor("cmd:MAXUSERS 3/7"));
  ASSERT_EQ(Count(Screen(), "EXIT="), 0u);

  Send("F1");
  Send("1");  // one scan a line: the screen shows the picture line for line
  // Save until the picture's lines are all on the page (the stream then repeats it).
  const std::vector<std::uint8_t> picture = KnownPicture();
  bool painted = false;
  std::string last_problem = "nothing saved";
  for (int save = 1; save <= 40 && !painted; ++save) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Send("F2");
    char name[16];
    std::snprintf(name, sizeof name, "WEFAX%03d.PNG", save);
    const fs::path saved = dir / name;
    // The picture is written beside and put in place whole: once it is there, it is complete.
    for (int attempt = 0; attempt < 100 && !fs::exists(saved); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<unsigned char> rows;
    unsigned width = 0, height = 0;
    if (const unsigned failed = lodepng::decode(rows, width, height, saved.string(), LCT_GREY, 1)) {
      last_problem = std::string(name) + ": " + lodepng_error_text(failed);
      continue;
    }
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 350u);
    painted = std::memcmp(rows.data(), picture.data(), picture.size()) == 0;
    if (!painted) last_problem = std::string(name) + " does not show the picture yet";
  }
  EXPECT_TRUE(painted) << last_problem;

  Send("F1");
  ASSERT_TRUE(WaitFor("Picture saved as WEFAX"));
  // The screen was cleared on the way back; the TNC answers with what it had before.
  Send("MAXUSERS Enter");
  ASSERT_TRUE(WaitFor("MAXUSERS 3/7"));
  Send("Escape");
  EXPECT_TRUE(WaitFor("EXIT=0"));
}

// Closing the terminal or a kill while a picture is painted: the viewer ends the
// way Esc would, so the TNC leaves WEFAX mode and gets its MAXUSERS back.
TEST_F(SkyvaneInTmux, TermWhilePaintingPutsTheTncBackAsEscWould) {
  StartSimulator();
  const std::string viewer = skyvane_.string() + " --drive C=" + dir.string() + " --com1 " +
                             (dir / "ptys" / "tnc1").string();
  Start("viewer", "cd " + dir.string() + " && " + viewer + "; echo EXIT=$?; sleep 30");
  ASSERT_TRUE(WaitFor("Press any key to continue"));
  Send("x");
  ASSERT_TRUE(WaitFor("cmd:"));
  Send("'MAXUSERS 3/7' Enter");
  ASSERT_TRUE(WaitFor("cmd:MAXUSERS 3/7"));
  Send("F1");
  Send("1");
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // painting by now
  ASSERT_EQ(std::system(("pkill -TERM -f -x '" + viewer + "'").c_str()), 0);
  ASSERT_TRUE(WaitFor("EXIT=143"));

  // A new viewer finds the TNC at its prompt with what it had before.
  Start("again", "cd " + dir.string() + " && " + viewer + "; echo EXIT=$?; sleep 30");
  ASSERT_TRUE(tmux->WaitFor("again", "Press any key to continue"));
  ASSERT_TRUE(tmux->Send("again", "x"));
  ASSERT_TRUE(tmux->WaitFor("again", "cmd:"));
  ASSERT_TRUE(tmux->Send("again", "MAXUSERS Enter"));
  EXPECT_TRUE(tmux->WaitFor("again", "MAXUSERS 3/7"));
  ASSERT_TRUE(tmux->Send("again", "Escape"));
  EXPECT_TRUE(tmux->WaitFor("again", "EXIT=0"));
}

TEST_F(SkyvaneInTmux, AnInterruptFromTheTerminalDoesNotEndIt) {
  // Headless, the pane's terminal stays cooked, so Ctrl-C there is SIGINT. The
  // viewer is the pane's only process: if it ends, the session goes with it.
  Start("viewer", "exec " + skyvane_.string() + " --display headless");
  ASSERT_TRUE(WaitFor("Press any key to continue"));
  Send("C-c");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(tmux->Running("viewer"));
  EXPECT_NE(Screen().find("Press any key to continue"), std::string::npos);
}

}  // namespace
