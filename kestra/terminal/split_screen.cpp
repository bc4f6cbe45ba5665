/*
 * Switches one console between two windows, each with its own kept cursor word. Entering a window
 * sets its edges first, because SetCursor works out the console position from the current ones.
 * Entering saves nothing, so the cursor of the window being left must be kept beforehand.
 */
#include "kestra/terminal/split_screen.hpp"

namespace kestra {

CursorWord SplitScreen::SaveCursor() const {
  return MakeCursorWord({.row = video_.cursor_row(), .column = video_.cursor_column()});
}

void SplitScreen::SetCursor(CursorWord word) {
  const auto [row0, column0] = word.cell();
  video_.set_cursor(word.cell());
  // Tell the console too, where the position lies in its window, so that its own
  // output continues there whichever cursor it trusts.
  pc::Console& console = console_;
  // Cells count from 0, window edges and go_to from 1: row0 21 in a window whose top is 22 gives y
  // 1.
  const int x = column0 + 1 - console.window_left() + 1;
  const int y = row0 + 1 - console.window_top() + 1;
  if (column0 + 1 >= console.window_left() && column0 + 1 <= console.window_right() &&
      row0 + 1 >= console.window_top() && row0 + 1 <= console.window_bottom()) {
    console.go_to({.x = x, .y = y});
  }
}

void SplitScreen::EnterReceiveWindow() {
  console_.window({.row = ReceiveTop, .column = 1}, {.row = ReceiveBottom, .column = 80});
  SetCursor(cursors_.ReceiveCursor);
}

void SplitScreen::EnterTypingWindow() {
  console_.window({.row = TypingTop, .column = 1}, {.row = TypingBottom, .column = 80});
  SetCursor(cursors_.TypingCursor);
}

void SplitScreen::ClearReceiveWindow() {
  screen_.FillBox({.row = ReceiveTop, .column = 1}, {.row = ReceiveBottom, .column = 80}, ' ',
                  screen_.HiAttr());
  console_.window({.row = ReceiveTop, .column = 1}, {.row = ReceiveBottom, .column = 80});
  cursors_.ReceiveCursor = CursorWord{};
  SetCursor(cursors_.ReceiveCursor);
}

void SplitScreen::DrawLayout() {
  console_.set_text_attr(screen_.LoAttr());
  console_.clear_window();
  screen_.FillCharsAt({.row = 19, .column = 1}, DoubleLine, 80, false);
  // Row 21 fills all 80 columns: 36 rule characters, 8 of title from column 37, 36 more from
  // column 45.
  screen_.FillCharsAt({.row = 21, .column = 1}, DoubleLine, 36, false);
  screen_.WriteAt({.row = 21, .column = 37}, " KESTRA ", false);
  screen_.FillCharsAt({.row = 21, .column = 45}, DoubleLine, 36, false);
}

void SplitScreen::MarkTypingPosition() {
  KeepTypingCursor();
  screen_.FillCharsAt(pc::to_screen(cursors_.TypingCursor.cell()), Block, 1, false);
}

void SplitScreen::WriteTypingNotice(std::string_view text) {
  WriteLine(text);
  // Kept before the block is written, so the word names the block's own cell; the backspace then
  // returns the cursor there.
  KeepTypingCursor();
  // Through the console, so the block takes the console's attribute.
  Write("\xDB\b");
}

void SplitScreen::Write(std::string_view text) {
  console_.write(text);
  Tell(text);
}

void SplitScreen::WriteLine(std::string_view text) {
  console_.write_line(text);
  Tell(text);
  Tell("\r\n");
}

// The receive window is recognised by its rows alone, 1 and 18; text written in the typing window
// is not passed on.
void SplitScreen::Tell(std::string_view text) {
  const pc::Console& console = console_;
  if (watcher_ == nullptr || console.window_top() != ReceiveTop ||
      console.window_bottom() != ReceiveBottom) {
    return;
  }
  for (const char c : text) watcher_->Shown(static_cast<std::uint8_t>(c));
}

}  // namespace kestra
