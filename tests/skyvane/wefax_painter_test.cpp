/*
 * Runs the WEFAX painter on a machine whose drive C is a temporary directory, then decodes the PNG
 * files it saves. Stream bytes and keys are queued before the painter starts, and F1 at the end of
 * the keys makes it return. Most checks rest on the order in which the painter works: bytes
 * already waiting are painted before the queued keys are handled. MakeMachine has to come first,
 * since it opens the port and creates the objects a painter needs.
 */
#include "skyvane/wefax_painter.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/machine/machine.hpp"
#include "tests/skyvane/opener_for.hpp"

namespace skyvane {
namespace {

namespace fs = std::filesystem;

// A scan of 80 bytes whose every byte tells which scan it was.
std::string Scan(int number) {
  return std::string(80, static_cast<char>(number));
}

class WefaxPainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run in parallel out of each other's files.
    directory_ = fs::path(::testing::TempDir()) /
                 ("skyvane_painter_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an aborted run with the same name may have left, because an old picture would
    // shift the numbering.
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  pc::Machine& MakeMachine(pc::Adapter adapter) {
    pc::MachineOptions options;
    options.adapter = adapter;
    options.drives = {{'C', directory_.string()}};
    machine_.emplace(options, clock_, nullptr);
    // Refers to the machine's keyboard and screen, so it is rebuilt whenever the machine is.
    bios_.emplace(machine_->keyboard, machine_->video);
    port_.emplace(testing_support::OpenerFor(record_), pacer_);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(port_->PortOpen(0, 12, 0x03));
    return *machine_;
  }
  void RunPainter(PainterKind kind) {
    WefaxPainter painter(kind, *port_, *bios_, *machine_);
    painter.Run();
    // The painter ends with this function, so its result is copied out. A run that saved nothing
    // adds no entry.
    if (painter.LastSave()) saves_.push_back(*painter.LastSave());
  }
  // The saved picture as rows of 80 bytes, one bit a pixel.
  std::vector<std::uint8_t> SavedRows(const std::string& name, unsigned expected_height) {
    std::vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    // One-bit grey packs eight pixels into a byte, the leftmost in the high bit. 640 pixels fill
    // 80 bytes exactly, so line n starts at 80 * n.
    const unsigned failed =
        lodepng::decode(pixels, width, height, (directory_ / name).string(), LCT_GREY, 1);
    EXPECT_EQ(failed, 0u) << lodepng_error_text(failed);
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, expected_height);
    return {pixels.begin(), pixels.end()};
  }

  fs::path directory_;
  pc::VirtualClock clock_;
  std::optional<pc::Machine> machine_;
  pc::Waker waker_;
  PollPacer pacer_{clock_, waker_};
  testing_support::LineRecord record_;
  std::optional<ViewerBios> bios_;
  // Declared after the record and the pacer it uses, and so destroyed before them.
  std::optional<ViewerPort> port_;
  std::vector<base::Result<std::string>> saves_;
};

TEST_F(WefaxPainterTest, PaintsTheStreamSavesItAndLeavesWithCtrlC) {
  struct Case {
    PainterKind kind;
    pc::Adapter adapter;
    unsigned height;
    int group;
  };
  for (const Case c : {Case{PainterKind::ega, pc::Adapter::ega, 350, 5},
                       Case{PainterKind::cga, pc::Adapter::cga, 200, 6}}) {
    pc::Machine& machine = MakeMachine(c.adapter);
    const std::string name = c.kind == PainterKind::ega ? "EGA" : "CGA";
    std::string stream;
    // Three full lines: 15 scans for EGA at 5 a line, 18 for CGA at 6 a line.
    for (int scan = 1; scan <= 3 * c.group; ++scan) stream += Scan(scan);
    stream += "\x81\x42";  // two bytes into the next line
    record_.receive(stream);
    machine.keyboard.push(WefaxRaster::SaveKey);
    machine.keyboard.push(pc::key::f1);

    RunPainter(c.kind);

    EXPECT_EQ(record_.written, "\x03") << name;
    EXPECT_EQ(machine.video.mode(), pc::video_mode::text80) << name;
    ASSERT_EQ(saves_.size(), 1u) << name;
    ASSERT_TRUE(saves_[0]) << name << ": " << saves_[0].error();
    EXPECT_EQ(*saves_[0], "WEFAX001.PNG") << name;
    EXPECT_EQ(machine.video.bell_count(), 1u) << name;
    const std::vector<std::uint8_t> rows = SavedRows(*saves_[0], c.height);
    ASSERT_EQ(rows.size(), 80u * c.height);
    for (int line = 0; line < 3; ++line) {
      EXPECT_EQ(rows[80u * line], (line + 1) * c.group) << name << " line " << line;
      EXPECT_EQ(rows[80u * line + 79], (line + 1) * c.group) << name << " line " << line;
    }
    EXPECT_EQ(rows[80 * 3], 0x81) << name;
    EXPECT_EQ(rows[80 * 3 + 1], 0x42) << name;
    EXPECT_EQ(rows[80 * 3 + 2], 0) << name;
    EXPECT_EQ(rows[80 * 4], 0) << name;

    // Frees the name, so the next case starts again at WEFAX001.PNG.
    fs::remove(directory_ / *saves_[0]);
    saves_.clear();
    record_.written.clear();
    // Closes the first case's line before MakeMachine opens another on the same record.
    port_.reset();
  }
}

TEST_F(WefaxPainterTest, EachRunStartsOnAClearedScreenAtLineZeroWithTheStartCount) {
  pc::Machine& machine = MakeMachine(pc::Adapter::ega);
  // Line 0 complete, line 1 half painted, and one scan a line for the rest of this run.
  std::string first;
  for (int scan = 0; scan < 5; ++scan) first += Scan(7);
  record_.receive(first + std::string(40, '\x08'));
  // The '1' key, with character 31h in the low byte.
  machine.keyboard.push(0x0231);
  machine.keyboard.push(pc::key::f1);
  RunPainter(PainterKind::ega);
  // Shows that the old picture is still in memory, so the zero found in this place later can only
  // come from the second run's own clearing.
  ASSERT_EQ(machine.video.ega_page()[80], 8);  // the text mode leaves the EGA page alone

  record_.receive(Scan(9) + Scan(9));
  machine.keyboard.push(WefaxRaster::SaveKey);
  machine.keyboard.push(pc::key::f1);
  RunPainter(PainterKind::ega);
  ASSERT_EQ(saves_.size(), 1u);
  const std::vector<std::uint8_t> rows = SavedRows(saves_[0].value_or(""), 350);
  EXPECT_EQ(rows[0], 9);
  EXPECT_EQ(rows[79], 9);
  // Cleared, and both scans on line 0 again: five scans a line, not one.
  EXPECT_EQ(rows[80], 0);
  // One Ctrl-C for each run.
  EXPECT_EQ(record_.written, "\x03\x03");
}

TEST_F(WefaxPainterTest, HomeClearsTheScreen) {
  pc::Machine& machine = MakeMachine(pc::Adapter::ega);
  record_.receive(Scan(1) + Scan(2));
  // Home comes after the two scans have been painted and before the save, so the saved picture
  // must be black all over.
  for (const std::uint16_t key : {pc::key::home, WefaxRaster::SaveKey, pc::key::f1}) {
    machine.keyboard.push(key);
  }
  RunPainter(PainterKind::ega);
  ASSERT_EQ(saves_.size(), 1u);
  const std::vector<std::uint8_t> rows = SavedRows(saves_[0].value_or(""), 350);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), 0), static_cast<long>(rows.size()));
}

TEST_F(WefaxPainterTest, SavingNeverOverwritesAnEarlierPicture) {
  // The file is written in a block of its own, so that it is closed and on disk before the painter
  // looks for a free name.
  pc::Machine& machine = MakeMachine(pc::Adapter::cga);
  { std::ofstream(directory_ / "WEFAX001.PNG") << "keep me"; }
  for (const std::uint16_t key : {WefaxRaster::SaveKey, WefaxRaster::SaveKey, pc::key::f1}) {
    machine.keyboard.push(key);
  }
  WefaxPainter painter(PainterKind::cga, *port_, *bios_, machine);
  painter.Run();
  ASSERT_TRUE(painter.LastSave());
  // 001 is taken, so the two saves become 002 and 003; LastSave keeps just the latest.
  EXPECT_EQ(painter.LastSave()->value_or(""), "WEFAX003.PNG");
  EXPECT_TRUE(fs::exists(directory_ / "WEFAX002.PNG"));
  std::ifstream kept(directory_ / "WEFAX001.PNG");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "keep me");
}

TEST_F(WefaxPainterTest, AFailedSaveBeepsTwice) {
  pc::Machine& machine = MakeMachine(pc::Adapter::cga);
  // Done after MakeMachine, so drive C still points at the directory that is now missing.
  fs::remove_all(directory_);  // the current directory is gone
  machine.keyboard.push(WefaxRaster::SaveKey);
  machine.keyboard.push(pc::key::f1);
  WefaxPainter painter(PainterKind::cga, *port_, *bios_, machine);
  painter.Run();
  ASSERT_TRUE(painter.LastSave());
  // Two levels: the optional says that a save was tried, and the result inside it says that it
  // failed.
  ASSERT_FALSE(*painter.LastSave());
  EXPECT_NE(painter.LastSave()->error(), "");
  // A good save rings once, so the count tells the user which it was.
  EXPECT_EQ(machine.video.bell_count(), 2u);
}

}  // namespace
}  // namespace skyvane
