// The hot keys of the terminal: what each sends, shows and changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/machine/program_exit.hpp"
#include "tests/kestra/app/station_fixture.hpp"

namespace {

using testing_support::Block;
using testing_support::Padded;
using testing_support::Station;

using CommandKeys = testing_support::StartedStation;

// Esc empties the display only. CurrentLine still holds "half a li", so "ne" completes it to "half
// a line", while on screen the new text starts at the top left in the low attribute, on cells left
// in the high one.
TEST_F(CommandKeys, EscClearsTheReceiveWindowInTheHighlightAttribute) {
  station.Receive("half a li");
  station.Key(pc::key::esc);
  EXPECT_EQ(station.line->written, "");
  for (int row = 1; row <= 18; ++row) EXPECT_EQ(station.Row(row), Padded("")) << row;
  const std::uint8_t hi = station.probe.Screen().HiAttr();
  EXPECT_EQ(station.AttrAt(1, 1), hi);
  EXPECT_EQ(station.AttrAt(18, 80), hi);
  EXPECT_EQ(station.probe.Split().ReceiveCursor(), kestra::CursorWord{});

  station.Receive("ne");
  EXPECT_EQ(station.Row(1), Padded("ne"));
  EXPECT_EQ(station.AttrAt(1, 1), station.probe.Screen().LoAttr());
  EXPECT_EQ(station.AttrAt(1, 3), hi);
  EXPECT_EQ(station.Lines().CurrentLine, "half a line");
}

struct SilentKey {
  const char* name;
  std::uint16_t word;
};

// ChangedCells gives an empty string when two pages match, which is how these tests state that
// nothing on screen changed.
TEST_F(CommandKeys, KeysWithoutACommandHereSendAndShowNothing) {
  const std::vector<SilentKey> keys = {
      {"F4", pc::key::function_key(4)},
      {"Alt-1", pc::key::alt_key('1')},
      {"Ctrl-End, nothing typed yet", pc::key::ctrl_end},
  };
  for (const SilentKey& key : keys) {
    SCOPED_TRACE(key.name);
    const std::string page = station.Page();
    station.Key(key.word);
    EXPECT_EQ(station.line->written, "");
    EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
    EXPECT_EQ(station.probe.Popup().Depth(), 0);
  }
}

TEST_F(CommandKeys, F1SendsOneCtrlC) {
  const std::string page = station.Page();
  station.Key(pc::key::f1);
  EXPECT_EQ(station.line->written, "\x03");
  EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
}

TEST_F(CommandKeys, F2SendsConvAndShowsConverseOnALineOfItsOwn) {
  // Esc comes first so that the receive window is empty and the word lands on row 1.
  station.Key(pc::key::esc);
  station.Key(pc::key::f2);
  EXPECT_EQ(station.line->written, "CONV\r");
  EXPECT_EQ(station.Row(1), Padded("converse"));
  // Cursor words count from 0: row 1 is the second screen row, so the word took a whole line and
  // the prompt that follows stands on row 2.
  EXPECT_EQ(station.probe.Split().ReceiveCursor(), kestra::MakeCursorWord({.row = 1, .column = 0}));
  station.Receive("cmd:");
  EXPECT_EQ(station.Row(2), Padded("cmd:"));
}

TEST_F(CommandKeys, CtrlEndSendsTheLastLineAgainWithoutTouchingTheTypedLine) {
  station.Type("MYCALL\r");
  station.Key(pc::key::esc);
  station.Type("x");
  // Drops what typing has sent so far, so that the record holds just the bytes sent by Ctrl-End.
  station.line->written.clear();
  station.Key(pc::key::ctrl_end);
  EXPECT_EQ(station.line->written, "MYCALL\r");
  EXPECT_EQ(station.Row(1), Padded("MYCALL"));
  EXPECT_EQ(station.probe.Typing().TypedLine, "x");
  // Typing goes on where it was.
  station.Type("y");
  EXPECT_EQ(station.Row(23), Padded(std::string("xy") + Block));
}

// The first press reports the opposite of the old setting and the second the old one. If checking
// was on, row 22 says FALSE and row 23 says TRUE; the typing cursor then waits on row 24, which is
// 23 counted from zero.
TEST_F(CommandKeys, AltSTogglesSnowCheckingAndTwoPressesGiveItBack) {
  const bool before = station.probe.Screen().SnowCheck();
  station.Key(pc::key::alt_key('s'));
  EXPECT_NE(station.probe.Screen().SnowCheck(), before);
  station.Key(pc::key::alt_key('s'));
  EXPECT_EQ(station.probe.Screen().SnowCheck(), before);
  EXPECT_EQ(station.Row(22),
            Padded(before ? "Snow Checking is now FALSE" : "Snow Checking is now TRUE"));
  EXPECT_EQ(station.Row(23),
            Padded(before ? "Snow Checking is now TRUE" : "Snow Checking is now FALSE"));
  EXPECT_EQ(station.Row(24), Padded(std::string(1, Block)));
  EXPECT_EQ(station.probe.Split().TypingCursor(), kestra::MakeCursorWord({.row = 23, .column = 0}));
  EXPECT_EQ(station.line->written, "");
}

TEST(CommandKeysMono, AltSIsRefusedOnMonochrome) {
  Station station(pc::Adapter::mono);
  station.Start();
  station.Key(pc::key::alt_key('s'));
  EXPECT_FALSE(station.probe.Screen().SnowCheck());
  EXPECT_EQ(station.Row(22), Padded("Snow checking not used on Monochrome."));
  EXPECT_EQ(station.Row(23), Padded(std::string(1, Block)));
}

// An extended key that closes the help screen goes whole: its scan code would
// otherwise reach the TNC as a letter (F1 as ';', an arrow as 'H', 'P', 'K').
TEST_F(CommandKeys, HelpLeftWithAnExtendedKeySendsNothing) {
  const std::uint16_t keys[] = {pc::key::f1, pc::key::up, pc::key::down, pc::key::left,
                                pc::key::function_key(10)};
  for (const std::uint16_t key : keys) {
    SCOPED_TRACE(key);
    const std::string page = station.Page();
    station.PressKey(pc::key::alt_key('h'));
    station.PressKey(key);
    station.Settle();
    EXPECT_EQ(station.probe.Popup().Depth(), 0);
    EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
    EXPECT_EQ(station.line->written, "");
    // No half of the key may stay queued, or it would later be taken for typed input.
    EXPECT_FALSE(station.machine.console.key_pressed());
  }
}

TEST(CommandKeysHelp, HelpScreenShowsTheKeysInAFramedPopupUntilAKeyIsPressed) {
  std::string shown;
  Station station([&](const pc::Video& video, pc::Keyboard& keyboard) {
    // Has to press the key from inside this callback, because the help screen waits for one while
    // station.Key is still running. Once shown is filled the condition fails, so no second q is
    // pushed that could reach the line as text.
    if (shown.empty() && pc::row_text(video, 1).find(" Kestra Help ") != std::string::npos) {
      shown = pc::text_dump(video);
      keyboard.push(pc::keystroke_for_char('q'));
    }
  });
  station.Start();
  const std::string page = station.Page();
  station.Key(pc::key::alt_key('h'));
  EXPECT_NE(shown.find("\xC9"), std::string::npos);  // the frame's corner
  EXPECT_NE(shown.find(" Alt F1 - automated pix send.  Need like program on other end."),
            std::string::npos);
  EXPECT_NE(shown.find(" ALT Q  - Exit program."), std::string::npos);
  EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
  EXPECT_EQ(station.probe.Popup().Depth(), 0);
  // The key that closed the help screen is used up.
  EXPECT_EQ(station.line->written, "");
}

class ExitCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_cwd = std::filesystem::current_path();
    // The process id in the name keeps test runs side by side out of each other's directory.
    start_dir =
        std::filesystem::temp_directory_path() / ("kestra_start_" + std::to_string(::getpid()));
    std::filesystem::create_directories(start_dir);
    // Must come before Start, because the program is expected to return on exit to the directory
    // it was started in.
    ASSERT_TRUE(station.machine.files.change_directory(start_dir.string()));
    station.Start();
  }
  // Leaves the directory before deleting it; in the test that has already removed it, remove_all
  // finds nothing and reports no error.
  void TearDown() override {
    std::filesystem::current_path(saved_cwd);
    std::filesystem::remove_all(start_dir);
  }
  // The exit comes as an exception out of Settle. A result of -1 means that the program did not
  // end, distinct from the codes 0 and 1 the tests expect.
  int ExitCode() {
    station.PressKey(pc::key::alt_key('q'));
    try {
      station.Settle();
    } catch (const pc::ProgramExit& exit) {
      return exit.code;
    }
    return -1;
  }

  std::filesystem::path saved_cwd;
  std::filesystem::path start_dir;
  Station station{pc::Adapter::cga};
};

TEST_F(ExitCommand, AltQClosesThePortAndReturnsToTheStartDirectory) {
  const std::string start = station.machine.files.current_directory();
  // Moves away from the start directory, and the next line from text mode, so that the return to
  // both on exit can be seen.
  ASSERT_TRUE(station.machine.files.change_directory("/"));
  station.machine.video.set_mode(pc::video_mode::cga320);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_FALSE(station.probe.Com().IsOpen());  // the port let its line go
  EXPECT_EQ(station.machine.files.current_directory(), start);
  EXPECT_EQ(station.machine.video.mode(), pc::video_mode::text80);
  EXPECT_FALSE(station.probe.Pix().PixBuffer());
  EXPECT_FALSE(station.machine.video.cursor_shape().hidden());
  EXPECT_EQ(station.kestra.ExitReport(), "");
}

TEST_F(ExitCommand, AGoneStartDirectoryEndsWithAnErrorAfterClosingThePort) {
  // Steps out before the directory is deleted. The failed return then gives code 1 and a report,
  // but the port must be closed all the same.
  ASSERT_TRUE(station.machine.files.change_directory("/"));
  std::filesystem::remove_all(start_dir);
  EXPECT_EQ(ExitCode(), 1);
  EXPECT_FALSE(station.probe.Com().IsOpen());  // the port let its line go
  EXPECT_NE(station.kestra.ExitReport().find("input/output error"), std::string::npos);
}

// Stands in for pix mode so that the test can count the calls; it holds a reference to the
// machine, which must outlive it.
class RecordingPixMode final : public kestra::PixModeRunner {
 public:
  explicit RecordingPixMode(pc::Machine& machine) : machine_(machine) {}
  void RunPixMode() override {
    ++runs;
    // Pix mode paints the whole page; the terminal must get its own back.
    for (auto& byte : machine_.video.text_page()) byte = 'P';
  }
  int runs = 0;

 private:
  pc::Machine& machine_;
};

TEST_F(CommandKeys, CtrlARunsPixModeAndSendsOneCarriageReturnAfterIt) {
  RecordingPixMode pix(station.machine);
  station.probe.SetPixModeRunner(pix);
  station.Receive("abc");
  station.Type("x");
  const std::string page = station.Page();
  const auto cursor = station.Cursor();
  station.Type("\x01");
  EXPECT_EQ(pix.runs, 1);
  EXPECT_EQ(testing_support::ChangedCells(page, station.Page()), "");
  EXPECT_EQ(station.Cursor(), cursor);
  // One carriage return follows the x typed earlier; the Ctrl-A itself, 01h, must not go out.
  EXPECT_EQ(station.line->written, "x\r");
  // Continues the received line, which shows that the receive cursor was restored as well as the
  // page.
  station.Receive("d");
  EXPECT_NE(station.Row(18).find("abcd"), std::string::npos);
}

TEST(CommandKeysMono, CtrlAIsRefusedOnMonochromeInTheTypingWindow) {
  Station station(pc::Adapter::mono);
  station.Start();
  // The first 18 rows of 80 cells at two bytes each. The refusal may write to the typing window
  // but must not touch these.
  const std::string receive_window = station.Page().substr(0, 18 * 160);
  station.Type("\x01");
  EXPECT_EQ(station.Row(22), Padded("Cannot enter KESTRA while in Monochrome Mode."));
  EXPECT_EQ(station.Row(23), Padded(std::string(1, Block)));
  EXPECT_EQ(station.probe.Split().TypingCursor(), kestra::MakeCursorWord({.row = 22, .column = 0}));
  EXPECT_EQ(testing_support::ChangedCells(receive_window, station.Page().substr(0, 18 * 160)), "");
  EXPECT_EQ(station.line->written, "");
}

}  // namespace
