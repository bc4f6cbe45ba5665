#include "pc/display/tty/text_renderer.hpp"

#include "pc/display/ascii_stand_in.hpp"

#include "pc/display/cp437.hpp"
#include "pc/video/render.hpp"

namespace pc {
namespace {

// PC colour order is blue-green-red from bit 0; ANSI's is red-green-blue.
int ansi_index(std::uint8_t pc_colour) {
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
  std::string out = "\x1b[0";
  if (style_.truecolor) {
    out += ";38;2;";
    append_rgb(out, pc_palette()[c.foreground & 15]);
    out += ";48;2;";
    append_rgb(out, pc_palette()[c.background & 15]);
  } else {
    const int fg = ansi_index(c.foreground);
    out += ';';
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
  if (from.blink != to.blink || from.underline != to.underline) return sgr(to);
  const bool foreground = from.foreground != to.foreground;
  const bool background = from.background != to.background;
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

std::string TtyTextRenderer::render(const Video& video) {
  std::string out;
  const auto page = video.text_page();
  const bool mono = video.adapter() == Adapter::mono;
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::size_t at = text_cell_offset(row, column);
      if (valid_ && page[at] == shown_[at] && page[at + 1] == shown_[at + 1]) continue;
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
        out += form == CursorForm::block ? "\x1b[?6c" : "\x1b[?2c";
      } else {
        out += form == CursorForm::block ? "\x1b[1 q" : "\x1b[3 q";
      }
      if (!form_known_ || form_ == CursorForm::hidden) out += "\x1b[?25h";
    }
    form_ = form;
    form_known_ = true;
  }
  if (form != CursorForm::hidden) {
    move_to(out, video.cursor_row(), video.cursor_column());
  }
  return out;
}

}  // namespace pc
