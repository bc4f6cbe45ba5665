// The viewer against the in-process TNC simulator streaming a known picture:
// start-up, F1's dialogue, painting with one scan a line, F2's save, F1 back,
// Esc. The painted page and the saved PNG must be the picture itself.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"
#include "pc/video/text_dump.hpp"
#include "skyvane/skyvane.hpp"
#include "tests/support/scripted_display.hpp"
#include "tncsim/engine/simulator.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int picture_lines = 350;

// 350 scans, each unlike its neighbours and its own reflection, so a slip of a
// line or a byte shows.
std::vector<std::array<std::uint8_t, 80>> KnownPicture() {
  std::vector<std::array<std::uint8_t, 80>> picture(picture_lines);
  for (int y = 0; y < picture_lines; ++y) {
    for (int x = 0; x < 80; ++x) {
      picture[y][x] = static_cast<std::uint8_t>((y * 37 + x * 11 + (y * x) / 7) ^ (y >> 3));
    }
  }
  return picture;
}

bool PageShows(const pc::Video& video, const std::vector<std::array<std::uint8_t, 80>>& picture) {
  const auto page = video.ega_page();
  for (int y = 0; y < picture_lines; ++y) {
    if (std::memcmp(page.data() + 80 * y, picture[y].data(), 80) != 0) return false;
  }
  return true;
}

TEST(SkyvaneWithSimulator, PaintsTheStreamedPictureAndSavesIt) {
  const fs::path directory =
      fs::path(::testing::TempDir()) / ("skyvane_e2e_" + std::to_string(::getpid()));
  fs::remove_all(directory);
  fs::create_directories(directory);

  const auto picture = KnownPicture();
  pc::RealClock clock;
  tncsim::SimulatorOptions simulator_options;
  simulator_options.wefax_lines = picture;
  simulator_options.command_echo = true;  // the viewer waits for the echoes
  tncsim::Simulator simulator(clock, simulator_options);
  simulator.start();

  enum class Stage { start, terminal, painting, leaving, done };
  Stage stage = Stage::start;
  bool page_matched = false;
  bool timed_out = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto display = std::make_unique<testing_support::ScriptedDisplay>(
      [&](const pc::Video& video, pc::Keyboard& keys) {
        if (std::chrono::steady_clock::now() > deadline && stage != Stage::done) {
          timed_out = true;
          keys.push(pc::key::f1);
          keys.push(pc::key::esc);
          stage = Stage::done;
        }
        switch (stage) {
          case Stage::start:
            keys.push(0x1C0D);  // "Press any key to continue"
            stage = Stage::terminal;
            break;
          case Stage::terminal:
            // The simulator's prompt in the terminal: the port works.
            if (pc::text_dump(video).find("cmd:") != std::string::npos) {
              keys.push(pc::key::f1);
              keys.push(0x0231);  // one scan a line
              stage = Stage::painting;
            }
            break;
          case Stage::painting:
            if (video.mode() == pc::video_mode::ega640 && PageShows(video, picture)) {
              page_matched = true;
              keys.push(0x3C00);  // F2: save
              keys.push(pc::key::f1);
              stage = Stage::leaving;
            }
            break;
          case Stage::leaving:
            if (video.mode() == pc::video_mode::text80) {
              keys.push(pc::key::esc);
              stage = Stage::done;
            }
            break;
          case Stage::done:
            break;
        }
      });
  testing_support::ScriptedDisplay& script = *display;

  pc::MachineOptions options;
  options.adapter = pc::Adapter::ega;
  options.drives = {{'C', directory.string()}};
  pc::Machine machine(options, clock, std::move(display));
  script.Watch(machine.video);
  // 115200 baud: the picture in about 2.5 s, well within what the painter keeps up with.
  skyvane::Skyvane viewer(machine, {"skyvane"}, [&](int) {
    return pc::SerialOpenResult{std::make_unique<tncsim::SimLine>(simulator, machine.waker, 115200),
                                {}};
  });
  const int code = viewer.Run();
  simulator.stop();

  EXPECT_EQ(code, 0);
  EXPECT_FALSE(timed_out);
  EXPECT_TRUE(page_matched);
  EXPECT_EQ(viewer.Port().DroppedCount(), 0u);
  // The simulator's answer to the MAXUSERS query, kept to put the setting back.
  EXPECT_TRUE(viewer.SavedMaxUsers().starts_with("MAXUSERS ")) << viewer.SavedMaxUsers();

  std::vector<unsigned char> pixels;
  unsigned width = 0, height = 0;
  const unsigned failed =
      lodepng::decode(pixels, width, height, (directory / "WEFAX001.PNG").string(), LCT_GREY, 1);
  ASSERT_EQ(failed, 0u) << lodepng_error_text(failed);
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 350u);
  int wrong_lines = 0;
  for (int y = 0; y < picture_lines; ++y) {
    if (std::memcmp(pixels.data() + 80 * y, picture[y].data(), 80) != 0) ++wrong_lines;
  }
  EXPECT_EQ(wrong_lines, 0);
  fs::remove_all(directory);
}

}  // namespace
