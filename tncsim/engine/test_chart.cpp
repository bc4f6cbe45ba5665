/*
 * Draws a black-on-white raster, one bit a pixel, and reads single pixels back from one.
 * make_test_chart starts from blank lines and paints through Canvas in a fixed order: grid, frame,
 * diagonals and circle, then a cleared band with the lettering on top, since later strokes
 * overwrite earlier ones. Canvas and pixel_at have to agree on the layout, where bit 7 of a byte
 * is its leftmost pixel and a set bit is ink.
 */
#include "tncsim/engine/test_chart.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include "tncsim/engine/block_font.hpp"

namespace tncsim {
namespace {

class Canvas {
 public:
  // Keeps a reference, so the vector must outlive the canvas.
  explicit Canvas(std::vector<ScanLine>& lines) : lines_(lines) {}
  void fill(int x0, int y0, int width, int height) { paint(x0, y0, width, height, true); }
  void clear(int x0, int y0, int width, int height) { paint(x0, y0, width, height, false); }

 private:
  // Clips the rectangle to the raster, so callers may pass shapes that stick out over an edge.
  // Pixel x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
  void paint(int x0, int y0, int width, int height, bool ink) {
    for (int y = std::max(y0, 0); y < std::min(y0 + height, static_cast<int>(lines_.size())); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x0 + width, test_chart_width); ++x) {
        std::uint8_t& byte = lines_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)];
        const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
        byte = static_cast<std::uint8_t>(ink ? (byte | mask) : (byte & ~mask));
      }
    }
  }
  std::vector<ScanLine>& lines_;
};

void draw_text(Canvas& canvas, std::string_view text, int x0, int y0, int scale) {
  // One blank column follows each glyph, widened by scale like the rest.
  const int advance = (glyph_width + 1) * scale;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rows = glyph_rows(text[i]);
    const int left = x0 + static_cast<int>(i) * advance;
    for (int row = 0; row < glyph_height; ++row) {
      for (int col = 0; col < glyph_width; ++col) {
        // Bit 4 of a glyph row is its leftmost column.
        if (rows[static_cast<std::size_t>(row)] & (0x10 >> col)) {
          canvas.fill(left + col * scale, y0 + row * scale, scale, scale);
        }
      }
    }
  }
}

}  // namespace

std::vector<ScanLine> make_test_chart() {
  constexpr int w = test_chart_width;
  constexpr int h = test_chart_height;
  std::vector<ScanLine> lines(h, ScanLine{});
  Canvas canvas(lines);

  // A grid every 40 pixels inside a thick frame.
  for (int x = 0; x < w; x += 40) canvas.fill(x, 0, 1, h);
  for (int y = 0; y < h; y += 40) canvas.fill(0, y, w, 1);
  canvas.fill(0, 0, w, 4);
  canvas.fill(0, h - 4, w, 4);
  canvas.fill(0, 0, 4, h);
  canvas.fill(w - 4, 0, 4, h);

  // Both diagonals, three pixels thick.
  for (int x = 0; x < w; ++x) {
    // Integer scaling that hits both corners: x = 0 gives 0 and x = 639 gives 639 * 479 / 639 =
    // 479. The pixel above row 0 or below row 479 is clipped by paint.
    const int y = x * (h - 1) / (w - 1);
    canvas.fill(x, y - 1, 1, 3);
    canvas.fill(x, h - 1 - y - 1, 1, 3);
  }

  // A circle round the centre, two pixels thick.
  constexpr double radius = 180.0;
  // The circumference is about 1131 pixels, so 4000 steps move less than a third of a pixel each
  // and leave no gaps.
  for (int step = 0; step < 4000; ++step) {
    const double angle = step * 2.0 * std::numbers::pi / 4000.0;
    const int x = static_cast<int>(std::lround(w / 2 + radius * std::cos(angle)));
    const int y = static_cast<int>(std::lround(h / 2 + radius * std::sin(angle)));
    canvas.fill(x - 1, y - 1, 2, 2);
  }

  // The lettering on a cleared band, so it stays readable over the grid.
  constexpr std::string_view title = "TNCSIM WEFAX TEST";
  constexpr int scale = 6;
  // The last letter needs no gap after it, hence the final minus scale; without it the title would
  // sit off centre.
  const int text_width = static_cast<int>(title.size()) * (glyph_width + 1) * scale - scale;
  const int text_x = (w - text_width) / 2;
  const int text_y = 40 + 12;
  constexpr int margin = 8;
  canvas.clear(text_x - margin, text_y - margin, text_width + 2 * margin,
               glyph_height * scale + 2 * margin);
  draw_text(canvas, title, text_x, text_y, scale);
  return lines;
}

bool pixel_at(const std::vector<ScanLine>& raster, int x, int y) {
  // Anything outside the raster reads as blank, an empty raster included.
  if (x < 0 || y < 0 || x >= test_chart_width || y >= static_cast<int>(raster.size())) {
    return false;
  }
  return (raster[static_cast<std::size_t>(y)][static_cast<std::size_t>(x / 8)] &
          (0x80 >> (x % 8))) != 0;
}

}  // namespace tncsim
