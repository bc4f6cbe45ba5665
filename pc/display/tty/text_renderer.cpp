/*
 * Draws the PC's text page on a terminal by sending only what changed. render() compares the page
 * with shown_, its copy of what the terminal displays, first lets the terminal scroll rows that
 * merely moved, then writes the differing cells and last sets the cursor. The position and colours
 * the terminal was left with are remembered between calls, so every byte returned must reach the
 * terminal in order; when that can't be relied on, invalidate() makes the next render() start
 * over.
 */
#include "pc/display/tty/text_renderer.hpp"

#include "pc/display/ascii_stand_in.hpp"

#include "pc/display/cp437.hpp"

#include <cstring>
#include "pc/video/render.hpp"

namespace pc {
namespace {

constexpr std::size_t row_bytes = text_columns * 2;
// Fewer rows saved than this are not worth a scroll's own bytes.
constexpr int min_rows_saved = 2;
// Rows one frame may scroll by; a page that moved further is drawn afresh.
constexpr int max_scroll_rows = text_rows / 2;

// PC colour order is blue-green-red from bit 0; ANSI's is red-green-blue.
int ansi_index(std::uint8_t pc_colour) {
  // Swaps bits 0 and 2 and keeps green and the bright bit: blue 1 becomes 4, and yellow 14 becomes
  // 11.
  return (pc_colour & 0x0A) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

// "r;g;b" of a 24-bit SGR colour.
void append_rgb(std::string& out, const Rgb& c) {
  append_number(out, c.r);
  out += ';';
  append_number(out, c.g);
  out += ';';
  append_number(out, c.b);
}

}  // namespace

std::string TtyTextRenderer::sgr(const CellColours& c) const {
  // Starts with a reset, so the result doesn't depend on what was set before.
  std::string out = "\x1b[0";
  if (style_.truecolor) {
    out += ";38;2;";
    append_rgb(out, pc_palette()[c.foreground & 15]);
    out += ";48;2;";
    append_rgb(out, pc_palette()[c.background & 15]);
  } else {
    const int fg = ansi_index(c.foreground);
    out += ';';
    // Bright colours have their own range: yellow, 11 in ANSI order, gives 90 + 11 - 8 = 93.
    append_number(out, fg < 8 ? 30 + fg : 90 + fg - 8);
    out += ';';
    append_number(out, 40 + ansi_index(c.background & 7));
  }
  if (c.blink) out += ";5";
  if (c.underline) out += ";4";
  out += 'm';
  return out;
}

std::string TtyTextRenderer::sgr_change(const CellColours& from, const CellColours& to) const {
  // Blink and underline are only ever switched off by the reset that sgr() begins with.
  if (from.blink != to.blink || from.underline != to.underline) return sgr(to);
  const bool foreground = from.foreground != to.foreground;
  const bool background = from.background != to.background;
  // Without this the result would be "\x1b[m", which resets all colours instead of changing
  // nothing.
  if (!foreground && !background) return {};
  std::string out = "\x1b[";
  if (foreground) {
    if (style_.truecolor) {
      out += "38;2;";
      append_rgb(out, pc_palette()[to.foreground & 15]);
    } else {
      const int fg = ansi_index(to.foreground);
      append_number(out, fg < 8 ? 30 + fg : 90 + fg - 8);
    }
  }
  if (background) {
    if (foreground) out += ';';
    if (style_.truecolor) {
      out += "48;2;";
      append_rgb(out, pc_palette()[to.background & 15]);
    } else {
      append_number(out, 40 + ansi_index(to.background & 7));
    }
  }
  out += 'm';
  return out;
}

// shown_ may keep its old bytes, since they are ignored while valid_ is false. The position -1
// matches no real cell, so the next move_to() always sends one.
void TtyTextRenderer::invalidate() {
  valid_ = false;
  attribute_known_ = false;
  row_ = column_ = -1;
  form_known_ = false;
}

void TtyTextRenderer::move_to(std::string& out, int row, int column) {
  if (row == row_ && column == column_) return;
  out += "\x1b[";
  append_number(out, row + 1);
  if (column != 0) {
    out += ';';
    append_number(out, column + 1);
  }
  out += 'H';
  row_ = row;
  column_ = column;
}

bool TtyTextRenderer::row_shown(std::span<const std::uint8_t, text_page_bytes> page,
                                int row) const {
  const std::size_t at = text_cell_offset(row, 0);
  // A stale row counts as different even if the bytes agree, because shown_ no longer says what
  // the terminal has there.
  return !stale_[static_cast<std::size_t>(row)] &&
         std::memcmp(page.data() + at, shown_.data() + at, row_bytes) == 0;
}

// Finds the block of rows that moved up the furthest-reaching in savings and has the terminal move
// it. When the whole page went up one line, rows 0 to 23 match the shown rows 1 to 24, and only
// the last row is left to write. Needs a valid shown_.
void TtyTextRenderer::scroll_moved_rows(std::string& out,
                                        std::span<const std::uint8_t, text_page_bytes> page) {
  std::array<bool, text_rows> differs{};
  int differing = 0;
  for (int row = 0; row < text_rows; ++row) {
    differs[static_cast<std::size_t>(row)] = !row_shown(page, row);
    differing += differs[static_cast<std::size_t>(row)] ? 1 : 0;
  }
  if (differing < min_rows_saved) return;
  // The run of rows [top, top + length) that equals the shown rows `by` further
  // down and saves the most rows from being written again.
  int best_saved = 0, best_top = 0, best_length = 0, best_by = 0;
  for (int by = 1; by <= max_scroll_rows; ++by) {
    int top = 0, length = 0, saved = 0;
    // Runs one step past the last row that can match, where moved is false, so a run reaching the
    // end is still weighed.
    for (int row = 0; row <= text_rows - by; ++row) {
      const bool moved = row < text_rows - by && !stale_[static_cast<std::size_t>(row + by)] &&
                         std::memcmp(page.data() + text_cell_offset(row, 0),
                                     shown_.data() + text_cell_offset(row + by, 0), row_bytes) == 0;
      if (moved) {
        if (length == 0) {
          top = row;
          saved = 0;
        }
        ++length;
        // Rows that already look right save nothing, so a run of equal blank rows doesn't cause a
        // scroll.
        saved += differs[static_cast<std::size_t>(row)] ? 1 : 0;
        continue;
      }
      if (saved > best_saved) {
        best_saved = saved;
        best_top = top;
        best_length = length;
        best_by = by;
      }
      length = 0;
    }
  }
  if (best_saved < min_rows_saved) return;
  // Rows best_top .. bottom scroll up by best_by: the bottom ones come out blank.
  const int bottom = best_top + best_length + best_by - 1;
  // Margins limit the scroll to these rows, and the cursor must stand on the bottom one for the
  // index to scroll. In the one-line case bottom is 0 + 24 + 1 - 1 = 24, giving "\x1b[1;25r".
  out += "\x1b[";
  append_number(out, best_top + 1);
  out += ';';
  append_number(out, bottom + 1);
  out += "r\x1b[";
  append_number(out, bottom + 1);
  out += 'H';
  for (int n = 0; n < best_by; ++n)
    out +=
        "\x1b"
        "D";        // index: at the bottom margin, scrolls
  out += "\x1b[r";  // the whole screen again; cursor home
  row_ = column_ = -1;
  // Top to bottom, as each source lies below its target and must be read before it is overwritten.
  for (int row = best_top; row < best_top + best_length; ++row) {
    std::memcpy(shown_.data() + text_cell_offset(row, 0),
                shown_.data() + text_cell_offset(row + best_by, 0), row_bytes);
    stale_[static_cast<std::size_t>(row)] = false;
  }
  for (int row = best_top + best_length; row <= bottom; ++row) {
    // shown_ still has the old bytes here while the terminal has blanks, so these rows must be
    // written in full.
    stale_[static_cast<std::size_t>(row)] = true;
  }
}

std::string TtyTextRenderer::render(const Video& video) {
  std::string out;
  const auto page = video.text_page();
  const bool mono = video.adapter() == Adapter::mono;
  if (valid_) scroll_moved_rows(out, page);
  for (int row = 0; row < text_rows; ++row) {
    if (valid_ && row_shown(page, row)) continue;
    // Read before the mark is cleared: in a stale row each cell is sent, whether or not its bytes
    // match.
    const bool stale = !valid_ || stale_[static_cast<std::size_t>(row)];
    stale_[static_cast<std::size_t>(row)] = false;
    for (int column = 0; column < text_columns; ++column) {
      const std::size_t at = text_cell_offset(row, column);
      if (!stale && page[at] == shown_[at] && page[at + 1] == shown_[at + 1]) continue;
      move_to(out, row, column);
      const CellColours colours = cell_colours(page[at + 1], mono);
      if (!attribute_known_ || !(colours == attribute_)) {
        out += sgr(colours);
        attribute_ = colours;
        attribute_known_ = true;
      }
      if (style_.ascii_only) {
        out += ascii_stand_in(page[at]);
      } else {
        append_utf8(out, cp437_to_unicode(page[at]));
      }
      shown_[at] = page[at];
      shown_[at + 1] = page[at + 1];
      // Autowrap is off: at the last column the cursor stays put.
      if (column + 1 < text_columns) {
        // The terminal moved its cursor along with the character, so a neighbouring cell needs no
        // positioning.
        ++column_;
      } else {
        row_ = column_ = -1;
      }
    }
  }
  valid_ = true;

  const CursorShape shape = video.cursor_shape();
  const CursorForm form = cursor_form(shape.start_line, shape.end_line);
  if (!form_known_ || form != form_) {
    if (form == CursorForm::hidden) {
      out += "\x1b[?25l";
    } else {
      if (style_.linux_console) {
        // The Linux console has its own sequences for the cursor's shape; other terminals get the
        // usual ones for a block or an underline.
        out += form == CursorForm::block ? "\x1b[?6c" : "\x1b[?2c";
      } else {
        out += form == CursorForm::block ? "\x1b[1 q" : "\x1b[3 q";
      }
      // Shown again only after being hidden or unknown; a mere change of shape needs no second
      // request.
      if (!form_known_ || form_ == CursorForm::hidden) out += "\x1b[?25h";
    }
    form_ = form;
    form_known_ = true;
  }
  // Comes last because writing cells moves the cursor. A hidden one may stay wherever it ended.
  if (form != CursorForm::hidden) {
    move_to(out, video.cursor_row(), video.cursor_column());
  }
  return out;
}

}  // namespace pc
