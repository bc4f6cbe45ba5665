/*
 * Turns an RGB page image into what a text terminal needs to show it. The character forms find the
 * page's background colour, reduce blocks of pixels to braille dots or half cells, and give a page
 * of cells; glyph_page_update() turns such a page into escape sequences, sending just what differs
 * from the page shown before. BrailleFrames keeps the last image, cells and colour counts so that
 * rows with unchanged pixels are reused. The sixel and kitty forms skip the cells and encode the
 * pixels themselves. An image without width or height gives an empty result in each form.
 */
#include "pc/display/tty/graphics.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "pc/display/cp437.hpp"
#include "pc/display/four_by_three.hpp"

namespace pc {
namespace {

// Packs a pixel as 0xRRGGBB, so colours compare as plain integers. Rows lie in rgb without
// padding, and x and y must be inside the image: nothing is checked here.
std::uint32_t pixel_at(const RgbImage& image, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
  return static_cast<std::uint32_t>(image.rgb[at]) << 16 |
         static_cast<std::uint32_t>(image.rgb[at + 1]) << 8 | image.rgb[at + 2];
}

// Tries the 16 palette entries and keeps the one with the smallest squared distance in RGB. The
// comparison is strict, so of equally near colours the lowest index wins and the answer is stable
// from frame to frame.
std::uint8_t nearest_pc_colour(std::uint32_t rgb) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    const Rgb& c = pc_palette()[static_cast<std::size_t>(i)];
    const long dr = static_cast<long>(rgb >> 16 & 0xFF) - c.r;
    const long dg = static_cast<long>(rgb >> 8 & 0xFF) - c.g;
    const long db = static_cast<long>(rgb & 0xFF) - c.b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Counts of the colours of a page; a page has only a few, so a short list with
// the last hit remembered beats a map by far.
class ColourCounts {
 public:
  void add(std::uint32_t colour) {
    // The size check matters after clear(): last_ is then 0 while the list is empty.
    if (last_ < counts_.size() && counts_[last_].first == colour) {
      ++counts_[last_].second;
      return;
    }
    for (std::size_t i = 0; i < counts_.size(); ++i) {
      if (counts_[i].first == colour) {
        ++counts_[i].second;
        last_ = i;
        return;
      }
    }
    // Taken before the append, so last_ becomes the index of the new entry.
    last_ = counts_.size();
    counts_.emplace_back(colour, 1);
  }
  bool empty() const { return counts_.empty(); }
  const std::vector<std::pair<std::uint32_t, int>>& counted() const { return counts_; }
  // Adds counts made elsewhere (another part of the same page).
  void add_counted(const std::vector<std::pair<std::uint32_t, int>>& counted) {
    // Entries are only added to or appended, so last_ stays a valid index. The list is searched
    // from the start for each colour, which suits short lists.
    for (const auto& [colour, count] : counted) {
      bool known = false;
      for (auto& entry : counts_) {
        if (entry.first == colour) {
          entry.second += count;
          known = true;
          break;
        }
      }
      if (!known) counts_.emplace_back(colour, count);
    }
  }
  // Keeps the vector's capacity, so one object can be reused for cell after cell without
  // allocating again.
  void clear() {
    counts_.clear();
    last_ = 0;
  }
  // The most frequent colour; of equal counts the smallest value, so the result
  // does not depend on the order the pixels came in.
  std::uint32_t most_common() const {
    // With nothing counted the result is 0, black; callers that must tell this apart ask empty()
    // first.
    std::uint32_t best = 0;
    int best_count = -1;
    for (const auto& [colour, count] : counts_) {
      if (count > best_count || (count == best_count && colour < best)) {
        best = colour;
        best_count = count;
      }
    }
    return best;
  }

 private:
  std::vector<std::pair<std::uint32_t, int>> counts_;
  std::size_t last_ = 0;
};

// The page's most common colour: what every dot or half cell is drawn against.
std::uint32_t page_background(const RgbImage& image) {
  ColourCounts all;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) all.add(pixel_at(image, x, y));
  }
  return all.most_common();
}

// Whether a quarter of the pixels [x0, x1) x [y0, y1) differ from the background,
// so one-pixel lines of either direction stay visible; the differing colours are
// counted in lit.
bool block_lit(const RgbImage& image, std::uint32_t background, int x0, int x1, int y0, int y1,
               ColourCounts& lit) {
  int differing = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = pixel_at(image, x, y);
      if (p != background) {
        ++differing;
        lit.add(p);
      }
    }
  }
  // On a 4 x 3 block 3 of 12 pixels are enough (3 * 4 >= 12), which is just what a vertical
  // one-pixel line gives; a horizontal one gives 4. An empty block would count as lit, so callers
  // pass at least one pixel. Colours are added to lit even when the answer is false.
  return differing * 4 >= (x1 - x0) * (y1 - y0);
}

// Indexed [dx][dy]. The bottom dots have the two highest bits because Unicode numbers them after
// the six upper ones, so the bits can't be computed by a plain shift.
constexpr std::array<std::array<std::uint8_t, 4>, 2> braille_bits = {{
    {0x01, 0x02, 0x04, 0x40},  // left column, top to bottom
    {0x08, 0x10, 0x20, 0x80},  // right column
}};

// Three bytes become four characters, with '=' for those a short last group lacks: the single byte
// 0x4D gives n = 0x4D0000, indexes 19 and 16, and so "TQ==".
std::string base64(const std::uint8_t* data, std::size_t size) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(data[i]) << 16 |
                            (i + 1 < size ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                            (i + 2 < size ? data[i + 2] : 0);
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += i + 1 < size ? alphabet[n >> 6 & 63] : '=';
    out += i + 2 < size ? alphabet[n & 63] : '=';
  }
  return out;
}

constexpr int braille_dots_x = text_columns * 2;
constexpr int braille_dots_y = text_rows * 4;

// The pixel rows [first, end) that the dots of a row of braille cells look at.
std::pair<int, int> braille_row_pixels(const RgbImage& image, int row) {
  // Must cover the same pixel rows as y0 and y1 in append_braille_row(), or BrailleFrames would
  // keep cells whose pixels changed. For 350 pixel rows, cell row 1 has dots 4 to 7 and gives [14,
  // 28). Below 100 pixel rows neighbouring cells can share a row: at height 10, cell rows 0 and 1
  // both give [0, 1).
  const int first = row * 4 * image.height / braille_dots_y;
  const int last_dot = row * 4 + 3;
  const int last_first = last_dot * image.height / braille_dots_y;
  const int end = std::max(last_first + 1, (last_dot + 1) * image.height / braille_dots_y);
  return {first, end};
}

// One row of braille cells, appended to page.
void append_braille_row(const RgbImage& image, std::uint32_t background, int row, GlyphPage& page) {
  const std::uint8_t background_index = nearest_pc_colour(background);
  ColourCounts lit_colours;
  for (int column = 0; column < text_columns; ++column) {
    std::uint8_t bits = 0;
    // The counts are those of one cell: they are gathered over its eight dots, since a cell has a
    // single foreground.
    lit_colours.clear();
    for (int dx = 0; dx < 2; ++dx) {
      for (int dy = 0; dy < 4; ++dy) {
        const int gx = column * 2 + dx;
        const int gy = row * 4 + dy;
        const int x0 = gx * image.width / braille_dots_x;
        // At least one pixel wide, so an image narrower than 160 pixels repeats pixels instead of
        // giving empty blocks. At width 640, gx = 1 covers [4, 8).
        const int x1 = std::max(x0 + 1, (gx + 1) * image.width / braille_dots_x);
        const int y0 = gy * image.height / braille_dots_y;
        const int y1 = std::max(y0 + 1, (gy + 1) * image.height / braille_dots_y);
        // A dot covers 4 x 3.5 pixels of the EGA page.
        if (block_lit(image, background, x0, x1, y0, y1, lit_colours)) {
          bits |= braille_bits[dx][dy];
        }
      }
    }
    GlyphCell cell;
    // The braille block is ordered by its dot bits: both top dots, 0x01 and 0x08, give U+2809.
    cell.glyph = 0x2800 + bits;
    cell.blank = lit_colours.empty();
    cell.colours.background = background_index;
    cell.colours.foreground =
        !lit_colours.empty() ? nearest_pc_colour(lit_colours.most_common()) : background_index;
    page.push_back(cell);
  }
}

// The pixel rows [first, end) counted for the background with a row of cells:
// the rows split evenly, every pixel row in exactly one.
std::pair<int, int> background_rows(const RgbImage& image, int row) {
  // Each end is the next row's start, so no pixel is counted twice: 480 pixel rows give [0, 19),
  // [19, 38) and so on up to 480. Under 25 pixel rows some ranges are empty.
  return {row * image.height / text_rows, (row + 1) * image.height / text_rows};
}

}  // namespace

GlyphPage braille_cells(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const std::uint32_t background = page_background(image);
  GlyphPage page;
  page.reserve(static_cast<std::size_t>(text_rows * text_columns));
  for (int row = 0; row < text_rows; ++row) append_braille_row(image, background, row, page);
  return page;
}

// Works in two passes: the background from the colour counts of each row, then the cells, copied
// from the last frame where neither the background nor the row's pixels changed. The reference
// returned is to cells_, whose content the next call replaces.
const GlyphPage& BrailleFrames::cells(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) {
    // Forgetting the last frame makes the next real image count as a new size, so it is worked out
    // in full.
    cells_.clear();
    last_ = RgbImage{};
    return cells_;
  }
  // This must hold before rows_same() is called, because that reads last_ at offsets computed from
  // the new image's width. The cell count is checked because finished cells are needed for
  // copying.
  const bool same_size = last_.width == image.width && last_.height == image.height &&
                         cells_.size() == static_cast<std::size_t>(text_rows * text_columns);
  const std::size_t line_bytes = static_cast<std::size_t>(image.width) * 3;
  const auto rows_same = [&](std::pair<int, int> rows) {
    const std::size_t from = static_cast<std::size_t>(rows.first) * line_bytes;
    const std::size_t bytes = static_cast<std::size_t>(rows.second - rows.first) * line_bytes;
    return std::memcmp(image.rgb.data() + from, last_.rgb.data() + from, bytes) == 0;
  };
  // The background: the colours of the rows that changed counted again.
  row_colours_.resize(text_rows);
  for (int row = 0; row < text_rows; ++row) {
    const auto rows = background_rows(image, row);
    // The counts kept for this row are still right when its pixels are the same; after a change of
    // size each row is counted anew.
    if (same_size && rows_same(rows)) continue;
    ColourCounts counts;
    for (int y = rows.first; y < rows.second; ++y) {
      for (int x = 0; x < image.width; ++x) counts.add(pixel_at(image, x, y));
    }
    row_colours_[static_cast<std::size_t>(row)] = counts.counted();
  }
  ColourCounts all;
  // Merging the rows visits the colours in another order than page_background() does, but
  // most_common() breaks ties by value, so both find the same background.
  for (const auto& counted : row_colours_) all.add_counted(counted);
  const std::uint32_t background = all.most_common();
  // Which dots are lit depends on the background, so a new one makes every old cell useless, even
  // over unchanged pixels.
  const bool background_same = same_size && background == background_;
  GlyphPage page;
  page.reserve(static_cast<std::size_t>(text_rows * text_columns));
  for (int row = 0; row < text_rows; ++row) {
    // Compares the pixel rows the dots look at, not background_rows(), since the two ranges can
    // differ on a low image.
    if (background_same && rows_same(braille_row_pixels(image, row))) {
      const auto from = cells_.begin() + row * text_columns;
      page.insert(page.end(), from, from + text_columns);
    } else {
      append_braille_row(image, background, row, page);
    }
  }
  // The new page is built aside because the old cells are copied from until the loop ends.
  // Likewise last_ is replaced only after the last comparison.
  cells_ = std::move(page);
  background_ = background;
  last_ = image;
  return cells_;
}

GlyphPage half_block_cells(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  const std::uint32_t background = page_background(image);
  constexpr int halves_y = text_rows * 2;

  // The colour of one half cell: its most common lit colour where it is lit, else
  // the page's background.
  ColourCounts lit;
  auto half_colour = [&](int column, int half) {
    // Each half cell is a block of its own: in a 640 x 350 image, column 1 and half 1 cover the
    // pixels [8, 16) x [7, 14).
    const int x0 = column * image.width / text_columns;
    const int x1 = std::max(x0 + 1, (column + 1) * image.width / text_columns);
    const int y0 = half * image.height / halves_y;
    const int y1 = std::max(y0 + 1, (half + 1) * image.height / halves_y);
    // lit is shared by the calls, so it is emptied first; block_lit() then fills it before
    // most_common() is asked.
    lit.clear();
    return nearest_pc_colour(block_lit(image, background, x0, x1, y0, y1, lit) ? lit.most_common()
                                                                               : background);
  };

  GlyphPage page;
  page.reserve(static_cast<std::size_t>(text_rows * text_columns));
  for (int row = 0; row < text_rows; ++row) {
    for (int column = 0; column < text_columns; ++column) {
      const std::uint8_t top = half_colour(column, row * 2);
      const std::uint8_t bottom = half_colour(column, row * 2 + 1);
      // Backgrounds have only the eight dark colours: a bright half is the glyph's.
      CellColours cell;
      std::uint8_t glyph = 0xDF;  // upper half block
      // Equal halves need one colour. A dark one is a space on that background; a bright one can't
      // be a background, so a full block shows it: colour 12 becomes 0xDB with foreground 12 and
      // background 4.
      if (top == bottom) {
        glyph = top < 8 ? ' ' : 0xDB;
        cell.foreground = top;
        cell.background = top & 7;
      } else if (bottom < 8) {
        // With the bottom dark the upper half block fits whatever the top is: top 14 over bottom 1
        // is foreground 14 on background 1.
        cell.foreground = top;
        cell.background = bottom;
      } else if (top < 8) {
        // Here the bottom is bright and the top dark, so the glyph is turned over to let the
        // bright colour be the foreground: top 1 and bottom 14 give foreground 14 on background 1.
        glyph = 0xDC;  // lower half block
        cell.foreground = bottom;
        cell.background = top;
      } else {
        cell.foreground = top;
        cell.background = bottom & 7;  // both bright: the lower one dimmed
      }
      page.push_back({cp437_to_unicode(glyph), cell, glyph == ' '});
    }
  }
  return page;
}

// Walks the cells in row order and leaves out cursor moves and colours the terminal already has.
// When page and shown look alike the result is empty. Both must be text_columns wide, as rows are
// derived from the index.
std::string glyph_page_update(const GlyphPage& page, const GlyphPage& shown,
                              const TtyTextRenderer& colours) {
  const bool whole = shown.size() != page.size();
  std::string out;
  CellColours last{};
  bool have_last = false;
  int cursor = -1;  // the cell the terminal's cursor is at, when known
  for (int index = 0; index < static_cast<int>(page.size()); ++index) {
    const GlyphCell& want = page[static_cast<std::size_t>(index)];
    // cursor isn't advanced here, so the next cell that does change gets a position of its own.
    if (!whole && want.looks_like(shown[static_cast<std::size_t>(index)])) continue;
    const int row = index / text_columns;
    const int column = index % text_columns;
    if (whole) {
      // All cells are written in a whole page, so only the start of a row needs a position; the
      // column left out means the first.
      if (column == 0) out += "\x1b[" + std::to_string(row + 1) + "H";
    } else if (cursor != index || column == 0) {
      // Column 0 is positioned even right after the last cell of the row above, as the terminal
      // doesn't wrap to the next line by itself. Index 162 is row 2, column 2, and gives
      // "\x1b[3;3H".
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    }
    CellColours cell = want.colours;
    // A cell without a glyph keeps the last foreground: no SGR needed for it.
    if (want.blank && have_last) cell.foreground = last.foreground;
    // The first cell always states its colours in full, since what the terminal has set from
    // before this call isn't known here.
    if (!have_last || !(cell == last)) {
      // A later frame changes only what differs; a whole page states it all.
      out += have_last && !whole ? colours.sgr_change(last, cell) : colours.sgr(cell);
      last = cell;
      have_last = true;
    }
    append_utf8(out, want.glyph);
    cursor = index + 1;
  }
  return out;
}

std::string braille_page(const RgbImage& image, const TtyTextRenderer& colours) {
  // The empty shown page makes the update write every cell.
  return glyph_page_update(braille_cells(image), {}, colours);
}

std::string half_block_page(const RgbImage& image, const TtyTextRenderer& colours) {
  return glyph_page_update(half_block_cells(image), {}, colours);
}

PixelSize sixel_page_size(int cell_width, int cell_height) {
  // One missing measure replaces both, so the fallback keeps its own proportion; it gives an area
  // of 640 x 384 pixels to fit the picture into.
  if (cell_width <= 0 || cell_height <= 0) {
    cell_width = 8;
    cell_height = 16;
  }
  const Viewport area = fit_four_by_three(cell_width * text_columns, cell_height * (text_rows - 1));
  return {area.width, area.height};
}

// Gives each colour a register, then writes the picture in bands of six pixel rows. A band is gone
// over once per colour present in it, each pass setting only that colour's pixels.
std::string sixel_image(const RgbImage& image, int width, int height) {
  if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return {};

  std::map<std::uint32_t, int> registers;
  std::vector<int> index(static_cast<std::size_t>(image.width) * image.height);
  std::uint32_t last_colour = 0;
  int last_register = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = pixel_at(image, x, y);
      // Neighbouring pixels mostly repeat, so the map is searched only where the colour changes.
      if (last_register < 0 || p != last_colour) {
        auto [it, added] = registers.try_emplace(p, static_cast<int>(registers.size()));
        if (!added && registers.size() > 256) it = registers.begin();
        last_colour = p;
        last_register = std::min(it->second, 255);
      }
      index[static_cast<std::size_t>(y) * image.width + x] = last_register;
    }
  }
  // Source column of every output column.
  std::vector<int> source_x(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) {
    // Nearest source pixel, rounded down: drawing 640 pixels 960 wide, output column 3 takes
    // source column 3 * 640 / 960 = 2. Computed once, as the band loops use it for each register
    // and row.
    source_x[static_cast<std::size_t>(x)] =
        static_cast<int>(static_cast<long>(x) * image.width / width);
  }
  std::string out =
      "\x1b[H\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
  for (const auto& [colour, reg] : registers) {
    if (reg > 255) continue;
    // Sixel states colours in percent, not in bytes: 170 becomes 170 * 100 / 255 = 66.
    out += "#" + std::to_string(reg) + ";2;" + std::to_string((colour >> 16 & 0xFF) * 100 / 255) +
           ";" + std::to_string((colour >> 8 & 0xFF) * 100 / 255) + ";" +
           std::to_string((colour & 0xFF) * 100 / 255);
  }
  const int used = static_cast<int>(std::min<std::size_t>(registers.size(), 256));
  std::vector<std::uint8_t> band(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    // The last band is shorter when height isn't a multiple of six; the entries of source_row past
    // it stay null and are not read.
    const int rows_in_band = std::min(6, height - top);
    std::array<const int*, 6> source_row{};
    for (int r = 0; r < rows_in_band; ++r) {
      const long sy = static_cast<long>(top + r) * image.height / height;
      source_row[static_cast<std::size_t>(r)] =
          index.data() + static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width);
    }
    bool first_colour = true;
    for (int reg = 0; reg < used; ++reg) {
      bool any = false;
      for (int x = 0; x < width; ++x) {
        std::uint8_t six = 0;
        for (int r = 0; r < rows_in_band; ++r) {
          if (source_row[static_cast<std::size_t>(r)][source_x[static_cast<std::size_t>(x)]] ==
              reg) {
            // Bit 0 is the top pixel row of the band.
            six |= static_cast<std::uint8_t>(1 << r);
          }
        }
        band[static_cast<std::size_t>(x)] = six;
        any = any || six != 0;
      }
      // A colour absent from this band costs no bytes.
      if (!any) continue;
      // '$' goes back to the left edge of the same band, so the next colour is laid over the last;
      // the '-' after the loop moves on to the next band.
      if (!first_colour) out += '$';
      first_colour = false;
      out += "#" + std::to_string(reg);
      for (int x = 0; x < width;) {
        int run = 1;
        while (x + run < width &&
               band[static_cast<std::size_t>(x + run)] == band[static_cast<std::size_t>(x)])
          ++run;
        // The six bits become a printable character from '?' (no pixel) to '~' (all six).
        const char c = static_cast<char>(63 + band[static_cast<std::size_t>(x)]);
        // From four on the counted form is shorter: "!4~" against "~~~~". At three both take three
        // characters.
        if (run > 3) {
          out += "!" + std::to_string(run) + c;
        } else {
          out.append(static_cast<std::size_t>(run), c);
        }
        x += run;
      }
    }
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string kitty_image(const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  // The bound for the worst case, so the output always fits; compress2() then sets packed_size to
  // the bytes really used, and only those are encoded.
  uLongf packed_size = compressBound(static_cast<uLong>(image.rgb.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, image.rgb.data(), static_cast<uLong>(image.rgb.size()),
                1) != Z_OK) {
    return {};
  }
  const std::string payload = base64(packed.data(), packed_size);
  // A multiple of four, so no chunk but the last can end inside a base64 group.
  constexpr std::size_t chunk = 4096;
  std::string out = "\x1b[H";
  for (std::size_t at = 0; at < payload.size(); at += chunk) {
    const bool last = at + chunk >= payload.size();
    out += "\x1b_G";
    if (at == 0) {
      // Only the first chunk describes the image; later ones carry just the m key. q=2 silences
      // the terminal's answers, which would otherwise arrive among the keys, and C=1 leaves the
      // cursor where it is.
      out += std::string("a=T,f=24,o=z,") +
             "i=1,p=1,q=2,C=1,c=80,r=25,s=" + std::to_string(image.width) +
             ",v=" + std::to_string(image.height) + ",";
    }
    // m=1 says that more chunks follow, and m=0 makes the terminal finish the image.
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, chunk);
    out += "\x1b\\";
  }
  return out;
}

std::string kitty_delete() {
  return "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";
}

}  // namespace pc
