/*
 * Turns the raw bytes of a video page into an RGB image, pixel by pixel. render_graphics_page
 * picks the page and the renderer from the current mode; the CGA renderer handles both
 * resolutions, the EGA one a single flat bitmap. CGA colours come from the fixed 16-entry palette,
 * chosen by the colour select value. The Video object is only read, and each call builds a fresh
 * image.
 */
#include "pc/video/render.hpp"

namespace pc {

namespace {

constexpr Rgb black{0x00, 0x00, 0x00};
constexpr Rgb white{0xFF, 0xFF, 0xFF};

// Line y of the CGA page: even lines in the first bank, odd lines 2000h further on.
constexpr std::size_t cga_line_offset(int y) {
  return 0x2000 * static_cast<std::size_t>(y % 2) + 80 * static_cast<std::size_t>(y / 2);
}

RgbImage blank_image(int width, int height) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  return image;
}

}  // namespace

const std::array<Rgb, 16>& pc_palette() {
  // Colour 6 is brown, not dark yellow: the colour monitor halves its green.
  static constexpr std::array<Rgb, 16> palette = {{
      {0x00, 0x00, 0x00},
      {0x00, 0x00, 0xAA},
      {0x00, 0xAA, 0x00},
      {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00},
      {0xAA, 0x00, 0xAA},
      {0xAA, 0x55, 0x00},
      {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55},
      {0x55, 0x55, 0xFF},
      {0x55, 0xFF, 0x55},
      {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55},
      {0xFF, 0x55, 0xFF},
      {0xFF, 0xFF, 0x55},
      {0xFF, 0xFF, 0xFF},
  }};
  return palette;
}

std::array<Rgb, 4> cga_four_colours(std::uint8_t colour_select) {
  const auto& palette = pc_palette();
  // Bit 5 picks cyan/magenta/white (3, 5, 7) over green/red/brown (2, 4, 6);
  // bit 4 brightens the three, never the background (bits 0-3).
  const int first = (colour_select & 0x20) != 0 ? 3 : 2;
  // Adding 8 moves to the bright half of the palette. Value 30h, which a mode set leaves in 320 x
  // 200, gives entries 0, 11, 13 and 15.
  const int bright = (colour_select & 0x10) != 0 ? 8 : 0;
  return {palette[colour_select & 0x0F], palette[first + bright], palette[first + 2 + bright],
          palette[first + 4 + bright]};
}

RgbImage render_cga_page(std::span<const std::uint8_t, cga_page_bytes> page, bool four_colours,
                         std::uint8_t colour_select) {
  if (four_colours) {
    const auto colours = cga_four_colours(colour_select);
    RgbImage image = blank_image(320, 200);
    for (int y = 0; y < 200; ++y) {
      const std::size_t line = cga_line_offset(y);
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t byte = page[line + static_cast<std::size_t>(x / 4)];
        // The leftmost pixel sits in the top two bits: byte 1Bh holds the values 0, 1, 2, 3 from
        // left to right.
        const int value = (byte >> (6 - 2 * (x % 4))) & 0x03;
        put_pixel(image, x, y, colours[static_cast<std::size_t>(value)]);
      }
    }
    return image;
  }
  // In 640 x 200 the register gives the colour of lit pixels; the rest is black.
  const Rgb lit = pc_palette()[colour_select & 0x0F];
  RgbImage image = blank_image(640, 200);
  for (int y = 0; y < 200; ++y) {
    const std::size_t line = cga_line_offset(y);
    for (int x = 0; x < 640; ++x) {
      const std::uint8_t byte = page[line + static_cast<std::size_t>(x / 8)];
      // Bit 7 is the leftmost of the eight pixels, so 80h lights only the first.
      put_pixel(image, x, y, ((byte >> (7 - x % 8)) & 1) != 0 ? lit : black);
    }
  }
  return image;
}

RgbImage render_ega_page(std::span<const std::uint8_t, ega_page_bytes> page) {
  RgbImage image = blank_image(640, 350);
  for (int y = 0; y < 350; ++y) {
    for (int x = 0; x < 640; ++x) {
      // Lines follow each other without banks, so the last byte read is 349 * 80 + 79 = 27999, the
      // end of the page.
      const std::uint8_t byte =
          page[static_cast<std::size_t>(y) * 80 + static_cast<std::size_t>(x / 8)];
      put_pixel(image, x, y, ((byte >> (7 - x % 8)) & 1) != 0 ? white : black);
    }
  }
  return image;
}

RgbImage render_graphics_page(const Video& video) {
  switch (video.mode()) {
    case video_mode::cga320:
      return render_cga_page(video.cga_page(), true, video.colour_select());
    case video_mode::cga640:
      return render_cga_page(video.cga_page(), false, video.colour_select());
    case video_mode::ega640:
      return render_ega_page(video.ega_page());
    default:
      return {};
  }
}

}  // namespace pc
