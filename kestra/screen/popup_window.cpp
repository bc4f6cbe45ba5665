/*
 * Keeps a stack of pop-ups over the text page. PopupOpen copies the page into a heap block, notes
 * the outer bounds and the console cursor in a stack entry, then draws the frame and narrows the
 * console window; PopupClose puts these back from the top entry. Closes must therefore come in the
 * reverse order of opens. depth_ is the index of the top entry, and entry 0 is never filled, since
 * opening raises depth_ first.
 */
#include "kestra/screen/popup_window.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "pc/machine/program_exit.hpp"

namespace kestra {

namespace {
constexpr std::size_t MaxTitle = 60;
constexpr std::uint16_t PageBytes = static_cast<std::uint16_t>(pc::text_page_bytes);
// The order must match the bytes of frame_, which these values index.
enum FramePiece { TopLeft, TopRight, BottomLeft, BottomRight, Horizontal, Vertical };

// A box's corners in the byte-wide coordinates the pop-up stack keeps.
PopupWindow::Bounds CornerBytes(pc::ScreenPos top_left, pc::ScreenPos bottom_right) {
  return {static_cast<std::uint8_t>(top_left.row), static_cast<std::uint8_t>(top_left.column),
          static_cast<std::uint8_t>(bottom_right.row),
          static_cast<std::uint8_t>(bottom_right.column)};
}
}  // namespace

PopupWindow::PopupWindow(pc::Console& console, pc::Heap& heap, ScreenKit& screen,
                         std::function<void()> on_out_of_memory)
    : console_(console),
      heap_(heap),
      screen_(screen),
      on_out_of_memory_(std::move(on_out_of_memory)) {
  // The hook holds this object's address, so the destructor has to take it out again; otherwise a
  // later ScreenInit would call into a destroyed object.
  screen_.SetPopupReset([this] { Reset(); });
}

PopupWindow::~PopupWindow() {
  screen_.SetPopupReset(nullptr);
}

// Open pop-ups are forgotten, not closed: their saved pages are dropped without being drawn back.
void PopupWindow::Reset() {
  for (Entry& entry : stack_) entry = Entry{};
  depth_ = 0;
  bounds_ = Bounds{};
  frame_ = DoubleLineFrame;
}

void PopupWindow::PopupOpen(pc::ScreenPos top_left, pc::ScreenPos bottom_right,
                            std::string_view title, std::uint8_t attr) {
  const auto [top, left, bottom, right] = CornerBytes(top_left, bottom_right);
  // With 30 open, the next one ends the program just as a lack of heap does. OutOfMemory does not
  // return, so the code below can count on having a block, and depth_ rises only once it is held.
  if (depth_ + 1 > MaxDepth || heap_.largest_block() < PageBytes) OutOfMemory();
  pc::HeapBlock block = heap_.allocate(PageBytes);
  if (!block) OutOfMemory();
  ++depth_;

  Entry& entry = stack_[static_cast<std::size_t>(depth_)];
  entry.saved_page = std::move(block);
  // Bounds, cursor and page must all be taken before the drawing below changes them.
  entry.bounds = bounds_;
  entry.cursor_column = console_.where_x();
  entry.cursor_row = console_.where_y();
  screen_.VideoGet(screen_.Screen(), entry.saved_page.bytes(), PageBytes);

  if (top != 0) {
    DrawFrame({.row = top, .column = left}, {.row = bottom, .column = right}, title, attr);
    // The area inside the frame, the same one DrawFrame gives the console: corners 5, 10 and 15,
    // 50 leave 6, 11 to 14, 49. A nested pop-up saves these bounds and sets the window from them
    // when it closes.
    bounds_ = {static_cast<std::uint8_t>(top + 1), static_cast<std::uint8_t>(left + 1),
               static_cast<std::uint8_t>(bottom - 1), static_cast<std::uint8_t>(right - 1)};
  } else {
    // A full-screen page: no frame, cleared in the console's own attribute.
    console_.window(pc::screen_top_left, pc::screen_bottom_right);
    console_.clear_window();
    bounds_ = Bounds{};
  }
}

// With nothing open the top entry is entry 0, which holds no page, so the call changes nothing and
// depth_ stays 0.
void PopupWindow::PopupClose() {
  Entry& entry = stack_[static_cast<std::size_t>(depth_)];
  if (entry.saved_page) {
    screen_.VideoPut(entry.saved_page.bytes(), screen_.Screen(), PageBytes);
    bounds_ = entry.bounds;
    // The cursor was read before the pop-up changed the window, so the window goes back first and
    // the cursor after it.
    console_.window({.row = bounds_.top, .column = bounds_.left},
                    {.row = bounds_.bottom, .column = bounds_.right});
    entry.saved_page.release();
    console_.go_to({.x = entry.cursor_column, .y = entry.cursor_row});
  }
  if (depth_ > 0) --depth_;
}

// Called on its own it saves no page and leaves bounds_ alone, yet it does move the console window
// inside the frame.
void PopupWindow::DrawFrame(pc::ScreenPos top_left, pc::ScreenPos bottom_right,
                            std::string_view title, std::uint8_t attr) {
  const auto [top, left, bottom, right] = CornerBytes(top_left, bottom_right);
  title = title.substr(0, std::min(title.size(), MaxTitle));
  // Clearing through ScreenKit keeps a bad box inside the page.
  screen_.FillBox({.row = top, .column = left}, {.row = bottom, .column = right}, ' ', attr);

  // The cells between the two corners: left 10 and right 50 leave 39.
  const auto inner = static_cast<std::uint8_t>(right - left - 1);
  screen_.FillCharsAt({.row = top, .column = left}, frame_[TopLeft], 1, false);
  screen_.FillCharsAt({.row = top, .column = static_cast<std::uint8_t>(left + 1)},
                      frame_[Horizontal], inner, false);
  screen_.FillCharsAt({.row = top, .column = right}, frame_[TopRight], 1, false);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    screen_.FillCharsAt({.row = static_cast<std::uint8_t>(row), .column = left}, frame_[Vertical],
                        1, false);
    screen_.FillCharsAt({.row = static_cast<std::uint8_t>(row), .column = right}, frame_[Vertical],
                        1, false);
  }
  screen_.FillCharsAt({.row = bottom, .column = left}, frame_[BottomLeft], 1, false);
  screen_.FillCharsAt({.row = bottom, .column = static_cast<std::uint8_t>(left + 1)},
                      frame_[Horizontal], inner, false);
  screen_.FillCharsAt({.row = bottom, .column = right}, frame_[BottomRight], 1, false);

  if (!title.empty()) {
    // Centres the title with a blank on each side. For left 10, right 50 and four letters: 10 + 20
    // - (2 + 1) = 27, so the text covers columns 27-32. A title wider than its box can bring this
    // below 1, hence the limit in the write.
    const int column = left + (right - left) / 2 - (static_cast<int>(title.size()) / 2 + 1);
    std::string text = " ";
    text.append(title);
    text.push_back(' ');
    screen_.WriteAtAttr({.row = top, .column = static_cast<std::uint8_t>(std::max(column, 1))},
                        text, attr, false);
  }

  // Keeps console output off the border just drawn.
  console_.window({.row = top + 1, .column = left + 1}, {.row = bottom - 1, .column = right - 1});
  console_.go_to({.x = 1, .y = 1});
}

// The window is opened to the full screen first, so that the message appears at the bottom of the
// page and not inside a pop-up. The callback runs before the throw, while the program's objects
// still exist.
void PopupWindow::OutOfMemory() {
  pc::Console& console = console_;
  console.write_line();
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  console.go_to({.x = 1, .y = pc::text_rows});
  console.clear_to_end_of_line();
  console.write("\a\a\a\r\n");
  console.write(" Out of Memory!!!");
  console.write_line();
  if (on_out_of_memory_) on_out_of_memory_();
  throw pc::ProgramExit{0};
}

}  // namespace kestra
