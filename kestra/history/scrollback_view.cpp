/*
 * Shows earlier receive-window text over the live screen while the terminal goes on working. Run
 * keeps the terminal's page and cursor in a private copy, puts them back for each terminal pass,
 * saves the result and then paints the view over it. Move changes the first visible line and Paint
 * draws from there; at_end_ links the two, so the view follows new text only while it stands at
 * the newest line.
 */
#include "kestra/history/scrollback_view.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace kestra {

namespace {
constexpr std::uint8_t home = 0x47, up = 0x48, page_up = 0x49, end = 0x4F, down = 0x50,
                       page_down = 0x51;
}  // namespace

std::size_t ScrollbackView::LastFirst() const {
  const std::size_t count = LineCount();
  // With 50 lines the last page starts at 32 and shows indexes 32 to 49; 18 lines or fewer start
  // at 0.
  return count > Rows ? count - Rows : 0;
}

void ScrollbackView::Paint() {
  if (at_end_) first_ = LastFirst();
  const auto& history = record_.History();
  for (int row = 0; row < Rows; ++row) {
    const std::size_t index = first_ + static_cast<std::size_t>(row);
    std::string text;
    if (index < history.size()) {
      // Finished rows come from the history, the index just after them is the row still being
      // written, and anything beyond stays blank.
      text = history[index];
    } else if (index == history.size()) {
      text = record_.CurrentRow();
    }
    text.resize(80, ' ');
    screen_.WriteAtAttr({.row = TopRow + row, .column = 1}, text, screen_.HiAttr(), false);
  }
  std::string banner(Banner);
  const std::string where = " " + std::to_string(std::min(first_ + Rows, LineCount())) + "/" +
                            std::to_string(LineCount()) + " ";
  banner += where;
  screen_.WriteAtAttr({.row = BannerRow, .column = 1}, std::string(80, ' '), screen_.LoAttr(),
                      false);
  screen_.WriteAtAttr({.row = BannerRow, .column = static_cast<int>(1 + (80 - banner.size()) / 2)},
                      banner, screen_.HiInverseAttr(), false);
}

bool ScrollbackView::Move(std::uint8_t scan_code) {
  const std::size_t last = LastFirst();
  switch (scan_code) {
    case page_up:
      // A page moves 17 lines, so one line of the old page stays in view: from 32 to 15, and from
      // 15 to 0. The test comes first because the index is unsigned.
      first_ = first_ > Rows - 1 ? first_ - (Rows - 1) : 0;
      break;
    case page_down:
      first_ = std::min(last, first_ + (Rows - 1));
      break;
    case up:
      if (first_ > 0) --first_;
      break;
    case down:
      first_ = std::min(last, first_ + 1);
      break;
    case home:
      first_ = 0;
      break;
    case end:
      first_ = last;
      break;
    default:
      return false;
  }
  // Reaching the last page by any key turns following on again, and leaving it turns following
  // off.
  at_end_ = first_ == last;
  return true;
}

void ScrollbackView::Run(const std::function<bool()>& terminal_pass) {
  auto page = video_.text_page();
  std::array<std::uint8_t, pc::text_page_bytes> live{};
  std::copy(page.begin(), page.end(), live.begin());
  pc::Cell cursor{video_.cursor_row(), video_.cursor_column()};
  at_end_ = true;
  first_ = LastFirst();
  // Opened by PgUp: the first page back is shown at once (PgUp never ends the view).
  static_cast<void>(Move(page_up));
  Paint();
  pc::Console& console = console_;
  for (;;) {
    // The terminal works on its own page, never on the view's.
    std::copy(live.begin(), live.end(), page.begin());
    video_.set_cursor(cursor);
    const bool found = terminal_pass();
    // Saved before Paint overwrites the page, or the text received in this pass would be lost from
    // the terminal's screen.
    std::copy(page.begin(), page.end(), live.begin());
    cursor = {video_.cursor_row(), video_.cursor_column()};
    bool key = false;
    if (console.key_pressed()) {
      key = true;
      const std::uint8_t c = console.read_key();
      const bool extended = c == 0 && console.key_pressed();
      // An ordinary key ends the view without a second read, so the key typed after it is left for
      // the terminal.
      if (!extended || !Move(console.read_key())) break;
    }
    Paint();
    idle_.poll(found || key);
  }
  std::copy(live.begin(), live.end(), page.begin());
  video_.set_cursor(cursor);
}

}  // namespace kestra
