/*
 * Checks reading, decoding and encoding of images by sending pixels through both directions and
 * comparing what comes back. The project's own encoder and decoder are tested against each other,
 * and each is also paired with lodepng, so that a mistake shared by both halves would still show.
 * The remaining tests hand over buffers, files and headers that don't fit and compare the refusal
 * with its expected text.
 */
#include "image/image_files.hpp"

#include <gtest/gtest.h>

#include <lodepng.h>

#include "tests/picture/picture_fixtures.hpp"

namespace image {
namespace {

using testing_support::encode_jpeg;
using testing_support::pixel;
using testing_support::TempDir;
using testing_support::write_bytes;

// Red grows from 0 to 255 across the width and green down the height, so a swapped axis or a
// shifted row changes the pixels. With width 33, x = 16 gives 16 * 255 / 32 = 127 and x = 32 gives
// 255. Both sizes must be at least 2, because the divisors are width - 1 and height - 1.
pc::RgbImage gradient(int width, int height) {
  pc::RgbImage image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.rgb.insert(image.rgb.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                                         static_cast<std::uint8_t>(y * 255 / (height - 1)), 0x80});
    }
  }
  return image;
}

TEST(ImageFiles, PngKeepsEveryPixel) {
  const TempDir dir;
  const pc::RgbImage image = gradient(33, 17);
  const auto written = write_png_file(dir.file("a.png"), image);
  ASSERT_TRUE(written) << written.error();
  const auto read_back = read_image_file(dir.file("a.png"));
  ASSERT_TRUE(read_back) << read_back.error();
  const pc::RgbImage& read = *read_back;
  EXPECT_EQ(read.width, 33);
  EXPECT_EQ(read.height, 17);
  EXPECT_EQ(read.rgb, image.rgb);
}

TEST(ImageFiles, GreyPngIsOneEightBitChannelAndKeepsEveryLevel) {
  std::vector<std::uint8_t> levels;
  // 37 is odd, so the first 256 values of i * 37 % 256 are all different and every grey level
  // occurs. The 280 pixels cover the full range and then repeat 24 levels.
  for (int i = 0; i < 7 * 40; ++i) levels.push_back(static_cast<std::uint8_t>(i * 37 % 256));
  const auto encoded = encode_grey_png(levels, 7, 40);
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<std::uint8_t>& png = *encoded;
  // IHDR: bit depth 8, colour type 0 (grey).
  ASSERT_GT(png.size(), 26u);
  // The signature takes 8 bytes, the chunk's length and type 8, and width and height 8 more, which
  // puts the bit depth at offset 24 and the colour type at 25.
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 0);
  const auto decoded = decode_image(png);
  ASSERT_TRUE(decoded) << decoded.error();
  const pc::RgbImage& read = *decoded;
  ASSERT_EQ(read.width, 7);
  ASSERT_EQ(read.height, 40);
  // The decoder returns RGB for grey input too, so each level must appear in three equal bytes:
  // level i sits at 3 * i to 3 * i + 2.
  for (std::size_t i = 0; i < levels.size(); ++i) {
    ASSERT_EQ(read.rgb[3 * i], levels[i]) << i;
    ASSERT_EQ(read.rgb[3 * i + 1], levels[i]) << i;
    ASSERT_EQ(read.rgb[3 * i + 2], levels[i]) << i;
  }
}

// The library reads width x height pixels from whatever it is given: a buffer of
// another size must be refused, not read past (asan sees that read).
TEST(ImageFiles, EveryEncoderRefusesABufferThatIsNotItsSize) {
  // 280 bytes fit two of the shapes below exactly: 7 x 40 at one byte a pixel, and 16 x 140 at one
  // bit a pixel, which is 2 bytes a row. Each refusal is then one step away from a size that would
  // fit.
  const std::vector<std::uint8_t> bytes(280);
  const auto short_grey = encode_grey_png(std::span(bytes).first(279), 7, 40);
  EXPECT_FALSE(short_grey);
  EXPECT_EQ(short_grey.error(), "grey picture of 279 bytes is not 7 x 40");
  EXPECT_FALSE(encode_grey_png(bytes, 7, 41));
  // An empty buffer does match 0 x 0, yet a picture without pixels is refused as well.
  EXPECT_FALSE(encode_grey_png({}, 0, 0));

  const auto bilevel = encode_bilevel_png(bytes, 16, 140);
  EXPECT_TRUE(bilevel) << bilevel.error();
  const auto short_bilevel = encode_bilevel_png(bytes, 16, 141);
  EXPECT_FALSE(short_bilevel);
  EXPECT_EQ(short_bilevel.error(), "one-bit picture of 280 bytes is not 16 x 141");
  // One-bit rows must fill whole bytes, so this width is refused with a message of its own, apart
  // from the one about size.
  const auto odd_width = encode_bilevel_png(bytes, 12, 140);
  EXPECT_FALSE(odd_width);
  EXPECT_EQ(odd_width.error(), "one-bit picture width 12 is no multiple of 8");

  // 10 x 10 pixels of 3 bytes need 300, so this buffer is one byte short until the resize below.
  pc::RgbImage rgb{.width = 10, .height = 10, .rgb = std::vector<std::uint8_t>(299)};
  const auto short_rgb = encode_png(rgb);
  EXPECT_FALSE(short_rgb);
  EXPECT_EQ(short_rgb.error(), "RGB picture of 299 bytes is not 10 x 10");
  rgb.rgb.resize(300);
  const auto whole_rgb = encode_png(rgb);
  EXPECT_TRUE(whole_rgb) << whole_rgb.error();
  rgb.width = -10;
  EXPECT_FALSE(encode_png(rgb));
}

// PNGs of each colour type, bit depth and interlacing, written by a second PNG
// library, read as the same pixels.
TEST(ImageFiles, EveryKindOfPngReadsAsTheSamePixels) {
  constexpr unsigned width = 9, height = 5;
  // These four levels are multiples of 85, so 2 bits hold them exactly as 0 to 3. Other levels
  // would be rounded in the 2-bit grey case, and the comparison with the expected pixels would
  // fail.
  constexpr unsigned char levels[] = {0, 85, 170, 255};
  std::vector<unsigned char> rgba;
  std::vector<std::uint8_t> expected;
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // The pattern moves by two levels a row: row 0 starts with 0 and row 1 with 170. A row of 9
      // pixels at 2 bits takes 18 bits, so it ends inside a byte and the reader has to skip the
      // padding.
      const unsigned char level = levels[(x + 2 * y) % 4];
      rgba.insert(rgba.end(), {level, level, level, 255});
      expected.insert(expected.end(), {level, level, level});
    }
  }
  struct Case {
    const char* name;
    LodePNGColorType type;
    unsigned depth, interlace;
  };
  const Case cases[] = {
      {"grey, 2 bits", LCT_GREY, 2, 0},         {"grey, 16 bits", LCT_GREY, 16, 0},
      {"grey and alpha", LCT_GREY_ALPHA, 8, 0}, {"palette, 2 bits", LCT_PALETTE, 2, 0},
      {"RGB, 16 bits", LCT_RGB, 16, 0},         {"RGB, interlaced", LCT_RGB, 8, 1},
      {"RGBA, interlaced", LCT_RGBA, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lodepng::State state;
    // Left on, this would let lodepng choose a smaller colour type by itself, and the cases would
    // no longer test the type and depth they name.
    state.encoder.auto_convert = 0;
    state.info_png.color.colortype = c.type;
    state.info_png.color.bitdepth = c.depth;
    state.info_png.interlace_method = c.interlace;
    if (c.type == LCT_PALETTE) {
      for (const unsigned char level : levels) {
        // With automatic conversion off, the palette must already hold every colour of the picture
        // before encoding.
        ASSERT_EQ(lodepng_palette_add(&state.info_png.color, level, level, level, 255), 0u);
      }
    }
    std::vector<unsigned char> png;
    ASSERT_EQ(lodepng::encode(png, rgba, width, height, state), 0u);
    const auto decoded = decode_image(png);
    ASSERT_TRUE(decoded) << decoded.error();
    const pc::RgbImage& image = *decoded;
    EXPECT_EQ(image.width, static_cast<int>(width));
    EXPECT_EQ(image.height, static_cast<int>(height));
    EXPECT_EQ(image.rgb, expected);
  }
}

// The one-bit encoder's PNG, read by a second PNG library: the same rows.
TEST(ImageFiles, OneBitPngHoldsTheRowsAsGiven) {
  // The first row sets just its leftmost and rightmost pixels, so reversed bit order within a byte
  // would show.
  const std::vector<std::uint8_t> rows = {0x80, 0x01, 0xFF, 0x00, 0x5A, 0xA5};
  const auto png = encode_bilevel_png(rows, 16, 3);
  ASSERT_TRUE(png) << png.error();
  std::vector<unsigned char> read;
  unsigned width = 0, height = 0;
  // Decoding to one-bit grey keeps the packed form. Rows of 16 pixels end on a byte boundary, so
  // the result can be compared with the input directly.
  ASSERT_EQ(lodepng::decode(read, width, height, *png, LCT_GREY, 1), 0u);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(read, rows);
}

TEST(ImageFiles, TransparentPngPixelsAreDrawnOnBlack) {
  std::vector<unsigned char> png;
  // Two pixels: opaque red, half-transparent white.
  const std::vector<unsigned char> rgba = {255, 0, 0, 255, 255, 255, 255, 128};
  ASSERT_EQ(lodepng::encode(png, rgba, 2, 1), 0u);
  const auto decoded = decode_image(png);
  ASSERT_TRUE(decoded) << decoded.error();
  const pc::RgbImage& image = *decoded;
  EXPECT_EQ(pixel(image, 0, 0), (pc::Rgb{255, 0, 0}));
  // White at alpha 128 over black gives 255 * 128 / 255 = 128 in each channel.
  EXPECT_EQ(pixel(image, 1, 0), (pc::Rgb{128, 128, 128}));
}

TEST(ImageFiles, ReadsJpegByItsBytesWhateverTheName) {
  const TempDir dir;
  pc::RgbImage image = testing_support::solid_image(24, 16, {200, 40, 40});
  write_bytes(dir.file("looks-like.png"), encode_jpeg(image));
  const auto read_back = read_image_file(dir.file("looks-like.png"));
  ASSERT_TRUE(read_back) << read_back.error();
  const pc::RgbImage& read = *read_back;
  ASSERT_EQ(read.width, 24);
  ASSERT_EQ(read.height, 16);
  const pc::Rgb middle = pixel(read, 12, 8);
  // JPEG is lossy, so the colour is compared with a tolerance of 6 levels.
  EXPECT_NEAR(middle.r, 200, 6);
  EXPECT_NEAR(middle.g, 40, 6);
  EXPECT_NEAR(middle.b, 40, 6);
}

TEST(ImageFiles, RefusesWhatIsNotAReadableImage) {
  const TempDir dir;
  const auto encoded = encode_png(gradient(40, 40));
  ASSERT_TRUE(encoded);
  const std::vector<std::uint8_t>& png = *encoded;
  const auto jpeg = encode_jpeg(gradient(64, 64));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // Each error tells whether the bytes were recognised at all. The 8-byte PNG signature or the
  // three bytes FF D8 FF are enough to choose the format, and from there on the message is about
  // an unreadable image of that kind.
  const Case cases[] = {
      {"empty", {}, "not a PNG or JPEG image"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG or JPEG image"},
      {"cut-png",
       {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)},
       "not a readable PNG image"},
      {"png-header-only", {png.begin(), png.begin() + 8}, "not a readable PNG image"},
      {"cut-jpeg",
       {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)},
       "not a readable JPEG image"},
      {"jpeg-marker-only", {0xFF, 0xD8, 0xFF}, "not a readable JPEG image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file(c.name), c.bytes);
    const auto image = read_image_file(dir.file(c.name));
    ASSERT_FALSE(image);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix: the
    // path, then the reason, with room for further detail after it.
    EXPECT_EQ(image.error().rfind(dir.file(c.name) + ": " + c.says, 0), 0u) << image.error();
  }
  const auto missing = read_image_file(dir.file("missing.png"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), dir.file("missing.png") + ": No such file or directory");
}

}  // namespace
}  // namespace image
