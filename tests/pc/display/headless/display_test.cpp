/*
 * Exercises a display without a window, which writes the screen to a text file and a PNG and takes
 * its keys from a file descriptor. Presenting a screen updates both files, and destroying the
 * display writes the screen once more. Pumping turns raw terminal bytes into keystrokes, one for
 * each call.
 */
#include "pc/display/headless/display.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc/clock/waker.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/video/text_dump.hpp"

namespace pc {
namespace {

// A file that cannot be opened reads as an empty string, so the comparison fails instead of the
// helper.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HeadlessDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time out of each other's
    // files.
    dir = std::filesystem::temp_directory_path() /
          ("headless_test_" + std::to_string(getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(HeadlessDisplayTest, DumpsTheScreenAsTextAndPng) {
  Video video;
  const std::string text = "Hello";
  for (std::size_t i = 0; i < text.size(); ++i) {
    video.text_page()[text_cell_offset(1, static_cast<int>(i))] =
        static_cast<std::uint8_t>(text[i]);
  }
  video.text_page()[1] = 0x4F;  // cell 0,0: white on red
  {
    // The display lives in an inner block so that its destructor runs before the final checks. The
    // video is declared outside, because the destructor still reads it.
    HeadlessDisplay display((dir / "screen.txt").string(), (dir / "screen.png").string());
    display.present(video);
    EXPECT_EQ(display.error(), "");
    EXPECT_EQ(read_file(dir / "screen.txt"), text_dump(video));

    std::vector<unsigned char> rgb;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgb, w, h, (dir / "screen.png").string(), LCT_RGB, 8), 0u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 400u);
    EXPECT_EQ(rgb[0], 0xAA);  // red background of cell 0,0
    EXPECT_EQ(rgb[2], 0x00);

    // Changes are written on the next present; the last screen once more at exit.
    video.text_page()[text_cell_offset(1, 0)] = 'J';
    display.present(video);
    EXPECT_EQ(read_file(dir / "screen.txt").substr(0, 7), "\nJello\n");
    // Nothing presents this mode change, so only the write at exit can produce the 640 x 350
    // image.
    ASSERT_TRUE(video.set_mode(video_mode::ega640));
  }
  std::vector<unsigned char> rgb;
  unsigned w = 0, h = 0;
  ASSERT_EQ(lodepng::decode(rgb, w, h, (dir / "screen.png").string(), LCT_RGB, 8), 0u);
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 350u) << "the graphics page written at exit";
}

TEST_F(HeadlessDisplayTest, TypesKeysFromRawTerminalBytesOneAtATime) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The bytes are F1, a, Ctrl-End and a lone Esc. The last could also begin a longer sequence, so
  // it is recognised only when nothing follows it.
  const std::string keys = "\x1bOPa\x1b[1;5F\x1b";
  ASSERT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  close(fds[1]);
  HeadlessDisplay display(HeadlessOptions{"", "", fds[0]});
  Keyboard keyboard;
  Waker waker;
  std::vector<std::uint16_t> got;
  // The limit of 20 rounds ends the test with a failure if a key never comes.
  for (int i = 0; i < 20 && got.size() < 4; ++i) {
    display.pump(keyboard);
    EXPECT_LE(keyboard.size(), 1u);
    if (const auto k = keyboard.take()) got.push_back(*k);
    display.wait(5, waker);
  }
  EXPECT_EQ(got, (std::vector<std::uint16_t>{0x3B00, 0x1E61, 0x7500, 0x011B}));
}

}  // namespace
}  // namespace pc
