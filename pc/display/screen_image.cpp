/*
 * Draws the video state into an RGB image. A text page is painted cell by cell from character and
 * attribute bytes, with the cursor laid over it last; a graphics page goes to
 * render_graphics_page. screen_signature gathers the inputs of that drawing as bytes, so a new
 * input to render_screen has to be added there too, or a front-end comparing signatures will miss
 * the change.
 */
#include "pc/display/screen_image.hpp"

#include "pc/display/cell_colours.hpp"

namespace pc {
namespace {

// Cursor lines are counted in the adapter's character cell (8 lines on a CGA,
// 14 on the EGA and mono); map them onto the font's cell.
int cursor_pixel(int line, int end_line, int height) {
  // The adapter's cell height is inferred from the cursor's end line: up to 7 means 8 lines, up to
  // 13 means 14, and beyond that the full 32-line range.
  const int cell = end_line <= 7 ? 8 : end_line <= 13 ? 14 : 32;
  return line * height / cell;
}

}  // namespace

RgbImage render_screen(const Video& video, const PsfFont& font, bool blink_on) {
  if (!video.is_text_mode()) return render_graphics_page(video);
  const int h = font.height();
  RgbImage image;
  image.width = text_columns * PsfFont::width;
  image.height = text_rows * h;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  const auto page = video.text_page();
  const bool mono = video.adapter() == Adapter::mono;
  const auto& palette = pc_palette();
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      // A cell is two bytes, the character at this offset and its attribute after it.
      const std::size_t at = text_cell_offset(row, column);
      const CellColours c = cell_colours(page[at + 1], mono);
      const Rgb& fg = palette[c.foreground & 15];
      const Rgb& bg = palette[c.background & 15];
      const bool ink_visible = !c.blink || blink_on;
      for (int y = 0; y < h; ++y) {
        // In the off phase of a blink the glyph has no ink, so the whole cell shows its
        // background.
        std::uint8_t bits = ink_visible ? font.row(page[at], y) : 0;
        // The underline fills the font's bottom row and blinks together with the glyph.
        if (c.underline && ink_visible && y == h - 1) bits = 0xFF;
        for (int x = 0; x < PsfFont::width; ++x) {
          put_pixel(image, column * PsfFont::width + x, row * h + y,
                    (bits & (0x80 >> x)) ? fg : bg);
        }
      }
    }
  }
  const CursorShape shape = video.cursor_shape();
  const CursorForm form = cursor_form(shape.start_line, shape.end_line);
  if (blink_on && form != CursorForm::hidden) {
    const int row = video.cursor_row();
    const int column = video.cursor_column();
    // The cursor takes the foreground colour of the cell it stands on.
    const CellColours c = cell_colours(page[text_cell_offset(row, column) + 1], mono);
    const int start_line = shape.start_line & 0x1F;
    const int end_line = shape.end_line & 0x1F;
    int top = cursor_pixel(start_line, end_line, h);
    int bottom = cursor_pixel(end_line + 1, end_line, h) - 1;
    if (start_line > end_line) {  // wraps round the cell: a full block
      top = 0;
      bottom = h - 1;
    }
    if (bottom >= h) bottom = h - 1;
    for (int y = top; y <= bottom; ++y) {
      for (int x = 0; x < PsfFont::width; ++x) {
        put_pixel(image, column * PsfFont::width + x, row * h + y, palette[c.foreground & 15]);
      }
    }
  }
  return image;
}

// The font is not included, so signatures are comparable only between drawings with the same font.
std::vector<std::uint8_t> screen_signature(const Video& video, bool blink_on) {
  std::vector<std::uint8_t> signature = {video.mode(), static_cast<std::uint8_t>(video.adapter()),
                                         video.colour_select()};
  if (video.is_text_mode()) {
    const CursorShape shape = video.cursor_shape();
    // The blink phase counts for text pages alone; an unchanged graphics page keeps its signature
    // through both phases.
    signature.insert(signature.end(), {video.cursor_row(), video.cursor_column(), shape.start_line,
                                       shape.end_line, static_cast<std::uint8_t>(blink_on)});
    signature.insert(signature.end(), video.text_page().begin(), video.text_page().end());
  } else if (video.mode() == video_mode::ega640) {
    signature.insert(signature.end(), video.ega_page().begin(), video.ega_page().end());
  } else {
    signature.insert(signature.end(), video.cga_page().begin(), video.cga_page().end());
  }
  return signature;
}

}  // namespace pc
