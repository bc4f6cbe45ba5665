#pragma once
// A graphics page on a text terminal: sixel, the kitty graphics protocol,
// braille characters (2 x 4 dots a cell, 160 x 100 dots for the whole page) or
// half blocks.
// Each function returns the bytes that draw the image from the top left corner.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "pc/display/tty/text_renderer.hpp"
#include "pc/video/render.hpp"

namespace pc {

enum class GraphicsProtocol { braille, sixel, kitty, half_blocks };

// One cell of a page drawn in characters (braille or half blocks).
struct GlyphCell {
  char32_t glyph = ' ';
  CellColours colours;
  // Drawn in whatever foreground came last (it has no colour of its own).
  bool blank = true;
  [[nodiscard]] bool looks_like(const GlyphCell& other) const {
    // An empty braille cell or a space shows no foreground.
    const bool no_foreground = glyph == 0x2800 || glyph == ' ';
    return glyph == other.glyph && colours.background == other.colours.background &&
           (no_foreground || colours.foreground == other.colours.foreground);
  }
};
// text_rows x text_columns cells, row by row.
using GlyphPage = std::vector<GlyphCell>;

GlyphPage braille_cells(const RgbImage& image);
// braille_cells() frame after frame, working out again only the rows of cells
// whose pixels changed since the last frame (a picture coming in changes a few
// rows a frame); the cells are those braille_cells() gives.
class BrailleFrames {
 public:
  const GlyphPage& cells(const RgbImage& image);

 private:
  RgbImage last_;
  GlyphPage cells_;
  // The colours of each row of cells' pixels, counted, for the page's background.
  std::vector<std::vector<std::pair<std::uint32_t, int>>> row_colours_;
  std::uint32_t background_ = 0;
};
GlyphPage half_block_cells(const RgbImage& image);
// The bytes that turn the terminal's cells from shown into page: only the cells
// that look different, or all of them when shown is not a page (empty).
std::string glyph_page_update(const GlyphPage& page, const GlyphPage& shown,
                              const TtyTextRenderer& colours);

std::string braille_page(const RgbImage& image, const TtyTextRenderer& colours);
// For the Linux console, whose fonts have no braille: the PC's own half-block
// characters, 80 x 50 coloured cells for the whole page.
std::string half_block_page(const RgbImage& image, const TtyTextRenderer& colours);
// The image drawn width x height pixels large (nearest pixel), so every page keeps
// the PC screen's aspect.
std::string sixel_image(const RgbImage& image, int width, int height);

struct PixelSize {
  int width = 0, height = 0;
  bool operator==(const PixelSize&) const = default;
};
// How large a sixel page is drawn on a terminal with cells of cell_width x
// cell_height pixels (0: unknown, taken as 8 x 16): the PC's 4:3 screen within
// 80 x 24 cells, so the image never reaches the last row and never scrolls.
PixelSize sixel_page_size(int cell_width, int cell_height);
// Image id 1 placed over 80 x 25 cells; sending it again replaces it.
std::string kitty_image(const RgbImage& image);
// Removes what kitty_image placed.
std::string kitty_delete();

}  // namespace pc
