#pragma once
// Draws the text page on an ANSI terminal: keeps what the terminal shows and
// writes only the cells that changed, with SGR only where the attribute changes.
// Rows that moved up (text scrolling in a window) are scrolled on the terminal
// too, within a scrolling region, instead of being written again.
// Every cell is written as its Unicode glyph, so page bytes never act as control
// characters on the host terminal.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "pc/display/cell_colours.hpp"
#include "pc/video/video.hpp"

namespace pc {

struct TtyStyle {
  bool truecolor = false;      // 24-bit SGR colours, else the 16 ANSI colours
  bool linux_console = false;  // cursor shape with CSI ? n c instead of DECSCUSR
  bool ascii_only = false;     // a locale that is not UTF-8: ASCII stand-ins for the glyphs
};

class TtyTextRenderer {
 public:
  explicit TtyTextRenderer(TtyStyle style) : style_(style) {}

  // The bytes that turn what the terminal shows into the text page of video;
  // empty when nothing changed.
  std::string render(const Video& video);
  // The terminal's screen is unknown now (cleared, resized, resumed).
  void invalidate();

  // SGR for colours (used for the size message and graphics too).
  std::string sgr(const CellColours& colours) const;
  // The shorter form that turns from into to: only the colours that differ
  // (all of sgr(to) when blinking or underlining changes).
  std::string sgr_change(const CellColours& from, const CellColours& to) const;

 private:
  void move_to(std::string& out, int row, int column);
  bool row_shown(std::span<const std::uint8_t, text_page_bytes> page, int row) const;
  // Scrolls rows of the terminal up when the page's rows are the shown ones
  // moved up; what it exposes is marked stale.
  void scroll_moved_rows(std::string& out, std::span<const std::uint8_t, text_page_bytes> page);

  TtyStyle style_;
  std::array<std::uint8_t, text_page_bytes> shown_{};
  std::array<bool, text_rows> stale_{};  // rows whose shown_ does not say what the terminal shows
  bool valid_ = false;
  bool attribute_known_ = false;
  CellColours attribute_{};
  int row_ = -1;  // where the terminal's cursor is; -1 unknown
  int column_ = -1;
  bool form_known_ = false;
  CursorForm form_ = CursorForm::underline;
};

}  // namespace pc
