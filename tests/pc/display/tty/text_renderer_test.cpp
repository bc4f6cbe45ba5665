#include "pc/display/tty/text_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include <string>
#include <vector>

#include "pc/video/video.hpp"

namespace pc {
namespace {

void put(Video& video, int row, int column, std::uint8_t ch, std::uint8_t attr) {
  const std::size_t at = text_cell_offset(row, column);
  video.text_page()[at] = ch;
  video.text_page()[at + 1] = attr;
}

TEST(TtyTextRenderer, FirstFrameDrawsEveryCellThenOnlyChanges) {
  Video video;
  TtyTextRenderer renderer({});
  const std::string first = renderer.render(video);
  // 2000 blank cells, a move a row, one SGR, one cursor shape.
  EXPECT_GE(first.size(), 2000u);
  // The row moves take 116 bytes (9 of 4 and 16 of 5), leaving under 84 for colours and cursor, so
  // an SGR for each cell would break this limit.
  EXPECT_LT(first.size(), 2200u);
  EXPECT_EQ(renderer.render(video), "") << "an unchanged page writes nothing";

  put(video, 10, 40, 'A', 0x1E);  // yellow on blue
  const std::string one = renderer.render(video);
  EXPECT_LT(one.size(), 100u);
  EXPECT_EQ(one, "\x1b[11;41H\x1b[0;93;44mA\x1b[1H");  // then back to the cursor at 1,1

  // Same attribute next to it: no SGR, no cursor move between the cells.
  put(video, 10, 41, 'B', 0x1E);
  put(video, 10, 42, 'C', 0x1E);
  // The last frame ended with the cursor at 1,1, so the run needs a move to column 42, but the SGR
  // sent for A still holds.
  EXPECT_EQ(renderer.render(video), "\x1b[11;42HBC\x1b[1H");

  renderer.invalidate();
  EXPECT_GE(renderer.render(video).size(), 2000u) << "after invalidate everything is drawn";
}

TEST(TtyTextRenderer, GlyphsAreUnicodeNeverControlBytes) {
  Video video;
  TtyTextRenderer renderer({});
  renderer.render(video);
  const struct {
    std::uint8_t ch;
    std::string utf8;
  } cases[] = {
      {0x00, " "},      {0x01, "\u263A"}, {0x1B, "\u2190"}, {0x07, "\u2022"},
      {0x0D, "\u266A"}, {0x7F, "\u2302"}, {0xB0, "\u2591"}, {0xC9, "\u2554"},
      {0xE1, "\u00DF"}, {0xFF, "\u00A0"}, {'~', "~"},
  };
  for (const auto& c : cases) {
    put(video, 0, 5, c.ch, 0x07);
    const std::string out = renderer.render(video);
    // Attribute 0x07 is already in force after the first frame, so no SGR appears. Neighbouring
    // cases must differ in their byte, or render would return nothing.
    EXPECT_EQ(out, "\x1b[1;6H" + c.utf8 + "\x1b[1H") << "byte " << int(c.ch);
  }
}

TEST(TtyTextRenderer, ColoursIn16AnsiColoursAndTruecolor) {
  const struct {
    std::uint8_t attr;
    const char* ansi;
    const char* truecolor;
  } cases[] = {
      // PC blue (1) is ANSI 4, PC red (4) is ANSI 1; bright colours 90+; bit 7 blinks.
      {0x70, "\x1b[0;30;47m", "\x1b[0;38;2;0;0;0;48;2;170;170;170m"},
      {0x14, "\x1b[0;31;44m", "\x1b[0;38;2;170;0;0;48;2;0;0;170m"},
      {0x0E, "\x1b[0;93;40m", "\x1b[0;38;2;255;255;85;48;2;0;0;0m"},
      {0x08, "\x1b[0;90;40m", "\x1b[0;38;2;85;85;85;48;2;0;0;0m"},
      {0x06, "\x1b[0;33;40m", "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {0x9F, "\x1b[0;97;44;5m", "\x1b[0;38;2;255;255;255;48;2;0;0;170;5m"},
  };
  for (const auto& c : cases) {
    for (const bool truecolor : {false, true}) {
      Video video;
      TtyTextRenderer renderer({truecolor, false});
      renderer.render(video);
      // Each attribute here must differ from the blank page's 0x07, or no SGR would be written.
      // For 0x14 the high digit 1 gives background 44 and the low digit 4 gives foreground 31.
      put(video, 3, 0, 'x', c.attr);
      const std::string expected =
          std::string("\x1b[4H") + (truecolor ? c.truecolor : c.ansi) + "x\x1b[1H";
      EXPECT_EQ(renderer.render(video), expected)
          << "attribute " << std::hex << int(c.attr) << (truecolor ? " truecolor" : " ansi");
    }
  }
}

// A change of colours names only what changed; blinking or underlining changing
// restates everything.
TEST(TtyTextRenderer, AColourChangeNamesOnlyWhatChanged) {
  struct Case {
    const char* name;
    bool truecolor;
    CellColours from, to;
    std::string want;
  };
  const CellColours grey_on_black{7, 0, false, false};
  const Case cases[] = {
      {"foreground", false, grey_on_black, {12, 0, false, false}, "\x1b[91m"},
      {"background", false, grey_on_black, {7, 1, false, false}, "\x1b[44m"},
      {"both", false, grey_on_black, {15, 1, false, false}, "\x1b[97;44m"},
      {"nothing", false, grey_on_black, grey_on_black, ""},
      {"truecolor foreground",
       true,
       grey_on_black,
       {15, 0, false, false},
       "\x1b[38;2;255;255;255m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TtyTextRenderer renderer({c.truecolor, false});
    EXPECT_EQ(renderer.sgr_change(c.from, c.to), c.want);
  }
  TtyTextRenderer renderer({});
  const CellColours blinking{7, 0, true, false};
  EXPECT_EQ(renderer.sgr_change(grey_on_black, blinking), renderer.sgr(blinking));
}

TEST(TtyTextRenderer, MonochromeAttributes) {
  Video video(Adapter::mono);
  TtyTextRenderer renderer({});
  renderer.render(video);
  put(video, 0, 1, 'u', 0x01);  // underline
  put(video, 0, 2, 'i', 0x70);  // inverse
  // The leading 0 in the second SGR resets the underline before the inverse cell is drawn.
  EXPECT_EQ(renderer.render(video), "\x1b[1;2H\x1b[0;37;40;4mu\x1b[0;30;47mi\x1b[1H");
}

TEST(TtyTextRenderer, CursorPositionAndShape) {
  Video video;
  TtyTextRenderer renderer({});
  const std::string first = renderer.render(video);
  EXPECT_NE(first.find("\x1b[3 q\x1b[?25h"), std::string::npos) << "normal cursor: underline";

  video.set_cursor({4, 9});
  EXPECT_EQ(renderer.render(video), "\x1b[5;10H");

  video.set_cursor_shape(0, 7);
  EXPECT_EQ(renderer.render(video), "\x1b[1 q");

  video.set_cursor_shape(0x20, 0);
  EXPECT_EQ(renderer.render(video), "\x1b[?25l");
  // Hidden: cells are drawn but the cursor is not moved back.
  put(video, 0, 0, 'z', 0x07);
  EXPECT_EQ(renderer.render(video), "\x1b[1Hz");

  video.set_cursor_shape(6, 7);
  // Drawing z left the terminal's cursor in row 1, so showing it again also needs the move to 5;10
  // that was skipped while it was hidden.
  EXPECT_EQ(renderer.render(video), "\x1b[3 q\x1b[?25h\x1b[5;10H");

  Video console;
  TtyTextRenderer linux_console({false, true});
  console.set_cursor_shape(0, 7);
  EXPECT_NE(linux_console.render(console).find("\x1b[?6c"), std::string::npos);
}

TEST(TtyTextRenderer, LastColumnDoesNotAssumeTheCursorMoved) {
  Video video;
  TtyTextRenderer renderer({});
  renderer.render(video);
  put(video, 0, 79, 'a', 0x07);
  // This cell comes right after the last one in drawing order, yet it must not join its run as B
  // and C did, or b would overwrite a.
  put(video, 1, 0, 'b', 0x07);
  // Without autowrap the terminal's cursor stays at column 80: row 2 needs its own move.
  EXPECT_EQ(renderer.render(video), "\x1b[1;80Ha\x1b[2Hb\x1b[1H");
}

// What a VT100-style terminal shows after the renderer's bytes: cursor moves,
// scrolling regions and index are obeyed, SGR and cursor shapes ignored, every
// other byte (ASCII only here) is a character put at the cursor (no autowrap).
class TerminalModel {
 public:
  TerminalModel() : rows_(text_rows, std::string(text_columns, '?')) {}
  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != '\x1b') {
        rows_[row_][column_] = bytes[i];
        column_ = std::min(column_ + 1, text_columns - 1);
        continue;
      }
      if (bytes[++i] == 'D') {  // index
        if (row_ == bottom_) {
          rows_.erase(rows_.begin() + top_);
          rows_.insert(rows_.begin() + bottom_, std::string(text_columns, ' '));
        } else {
          row_ = std::min(row_ + 1, text_rows - 1);
        }
        continue;
      }
      std::vector<int> numbers{0};
      std::size_t j = i + 1;
      for (; j < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[j])); ++j) {
        if (std::isdigit(static_cast<unsigned char>(bytes[j]))) {
          numbers.back() = numbers.back() * 10 + (bytes[j] - '0');
        } else if (bytes[j] == ';') {
          numbers.push_back(0);
        }
      }
      if (bytes[j] == 'H') {
        row_ = std::max(numbers[0], 1) - 1;
        column_ = numbers.size() > 1 ? std::max(numbers[1], 1) - 1 : 0;
      } else if (bytes[j] == 'r') {
        top_ = numbers[0] > 0 ? numbers[0] - 1 : 0;
        bottom_ = numbers.size() > 1 ? numbers[1] - 1 : text_rows - 1;
        row_ = column_ = 0;
      }
      i = j;
    }
  }
  std::string row(int n) const { return rows_[static_cast<std::size_t>(n)]; }

 private:
  std::vector<std::string> rows_;
  int row_ = 0, column_ = 0, top_ = 0, bottom_ = text_rows - 1;
};

// Text, then letters that differ from one row to the next in every column.
void write_row(Video& video, int row, const std::string& text) {
  std::string padded = text;
  const int seed = static_cast<int>(text.size()) + text.back();
  for (int column = static_cast<int>(padded.size()); column < text_columns; ++column) {
    padded += static_cast<char>('a' + (seed + column) % 26);
  }
  for (int column = 0; column < text_columns; ++column) {
    put(video, row, column, static_cast<std::uint8_t>(padded[column]), 0x07);
  }
}

std::string page_row(const Video& video, int row) {
  std::string text;
  for (int column = 0; column < text_columns; ++column) {
    text += static_cast<char>(video.text_page()[text_cell_offset(row, column)]);
  }
  return text;
}

// Text moving up in a window is scrolled on the terminal, and what the terminal
// then shows is the page, also when a later frame leaves an exposed row as it was.
TEST(TtyTextRenderer, RowsThatMovedUpAreScrolledNotWrittenAgain) {
  struct Case {
    const char* name;
    int top, bottom, by;  // the window's rows (from 0) and how far its text moves up
    bool also_status;     // the last row changes in the same frame
    std::size_t at_most;  // bytes the frame may take
  };
  const Case cases[] = {
      {"one line in a window", 2, 20, 1, true, 400},
      {"three lines at once", 2, 20, 3, false, 500},
      {"the whole screen", 0, 24, 1, false, 250},
      {"too few rows to be worth it", 10, 11, 1, false, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Video video;
    for (int row = 0; row < text_rows; ++row) write_row(video, row, "row " + std::to_string(row));
    TtyTextRenderer renderer({});
    TerminalModel terminal;
    terminal.feed(renderer.render(video));
    for (int frame = 1; frame <= 3; ++frame) {
      for (int row = c.top; row <= c.bottom; ++row) {
        write_row(video, row,
                  row + c.by <= c.bottom
                      ? page_row(video, row + c.by)
                      : "new " + std::to_string(frame) + " " + std::to_string(row));
      }
      if (c.also_status) write_row(video, 24, "status " + std::to_string(frame));
      const std::string out = renderer.render(video);
      EXPECT_LE(out.size(), c.at_most) << "frame " << frame;
      terminal.feed(out);
      for (int row = 0; row < text_rows; ++row) {
        ASSERT_EQ(terminal.row(row), page_row(video, row)) << "frame " << frame << " row " << row;
      }
    }
  }
  // An exposed row is drawn even where the page holds what the row held before.
  Video video;
  for (int row = 0; row < text_rows; ++row) write_row(video, row, "same");
  write_row(video, 0, "first");
  TtyTextRenderer renderer({});
  TerminalModel terminal;
  terminal.feed(renderer.render(video));
  for (int row = 0; row < text_rows - 1; ++row) write_row(video, row, page_row(video, row + 1));
  terminal.feed(renderer.render(video));
  for (int row = 0; row < text_rows; ++row) EXPECT_EQ(terminal.row(row), page_row(video, row));
}

}  // namespace
}  // namespace pc
