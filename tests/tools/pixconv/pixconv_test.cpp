/*
 * Runs pixconv's commands in the test's own process on files in a temporary directory, and checks
 * the exit code, the messages and what the directory holds afterwards. Drawings made pixel by
 * pixel are written as picture files of 16384 bytes, turned into PNG and back, and compared byte
 * for byte or at chosen pixels. The failure tests also list the directory, so an output or a
 * leftover file that should not be there is noticed.
 */
#include "tools/pixconv/pixconv_cli.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "image/image_files.hpp"
#include "picture/picture_layout.hpp"
#include "tests/picture/picture_fixtures.hpp"
#include "tests/tools/pixconv/pixconv_runner.hpp"

namespace pixconv {
namespace {

using testing_support::pixel;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::write_bytes;

using Outcome = testing_support::PixconvOutcome;
using testing_support::RunPixconv;

// A two-colour drawing: a frame, a diagonal and a checkered block, in lit
// colour 10 (light green), with the palette byte set too.
picture::PictureBytes two_colour_drawing() {
  // Starts as all zeros, so bytes that belong to no pixel are zero too; the round trip compares
  // those as well.
  picture::PictureBytes p{};
  for (int x = 0; x < 640; ++x) {
    picture::set_two_colour_pixel(p, x, 0, true);
    picture::set_two_colour_pixel(p, x, 199, true);
  }
  for (int y = 0; y < 200; ++y) {
    picture::set_two_colour_pixel(p, 0, y, true);
    picture::set_two_colour_pixel(p, 639, y, true);
    picture::set_two_colour_pixel(p, y * 3, y, true);
  }
  for (int y = 50; y < 90; ++y) {
    // Single lit and dark pixels in turn: the finest pattern there is, and the first to suffer if
    // a conversion scales or dithers what already fits.
    for (int x = 400; x < 480; ++x) picture::set_two_colour_pixel(p, x, y, (x + y) % 2 == 0);
  }
  p[picture::colour_byte] = 10;
  p[picture::palette_byte] = 1;
  return p;
}

picture::PictureBytes four_colour_drawing() {
  picture::PictureBytes p{};
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Blocks of 10 by 7 pixels that step through the four values. Pixel 9, 7 has (0 + 1) % 4 = 1
      // and pixel 10, 0 has (1 + 0) % 4 = 1; the PNG test below looks at both.
      picture::set_four_colour_pixel(p, x, y, static_cast<std::uint8_t>((x / 10 + y / 7) % 4));
    }
  }
  p[picture::colour_byte] = 1;
  p[picture::palette_byte] = 0;
  return p;
}

// A failed read is recorded without ending the test and gives an empty image, so a caller has to
// assert the size before it looks at pixels.
pc::RgbImage read_png(const std::string& path) {
  const auto image = image::read_image_file(path);
  EXPECT_TRUE(image) << image.error();
  return image.value_or(pc::RgbImage{});
}

TEST(Pixconv, APictureSurvivesToPngAndBack) {
  const TempDir dir;
  struct Case {
    const char* name;
    picture::PictureBytes picture;
    std::vector<std::string> to_png, from_image;
  };
  // The way back has to name the colour and palette numbers, since they are compared too: 10 and 1
  // for the two-colour drawing, 1 and 0 for the other. The two-colour cases leave out --colours
  // there and so rely on two being the default. Every pixel already has an allowed colour, so no
  // choice of dither may change one.
  const Case cases[] = {
      {"two colours",
       two_colour_drawing(),
       {"--colours", "2"},
       {"--background", "10", "--palette", "1"}},
      {"two colours, native size",
       two_colour_drawing(),
       {"--colours", "2", "--raw"},
       {"--background", "10", "--palette", "1", "--dither", "none"}},
      {"two colours, ordered",
       two_colour_drawing(),
       {"--colours", "2"},
       {"--background", "10", "--palette", "1", "--dither", "ordered"}},
      {"four colours",
       four_colour_drawing(),
       {"--colours", "4"},
       {"--colours", "4", "--background", "1", "--palette", "0"}},
      {"four colours, native size",
       four_colour_drawing(),
       {"--colours", "4", "--raw"},
       {"--colours", "4", "--background", "1", "--palette", "0", "--dither", "ordered"}},
  };
  // The cases share one directory and the same file names, so each run also replaces the files of
  // the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(dir.file("in.pix"), c.picture);
    std::vector<std::string> to_png = {"to-png", dir.file("in.pix"), dir.file("out.png")};
    to_png.insert(to_png.end(), c.to_png.begin(), c.to_png.end());
    const Outcome shown = RunPixconv(to_png);
    ASSERT_EQ(shown.code, 0) << shown.err;
    std::vector<std::string> back = {"from-image", dir.file("out.png"), dir.file("back.pix")};
    back.insert(back.end(), c.from_image.begin(), c.from_image.end());
    const Outcome made = RunPixconv(back);
    ASSERT_EQ(made.code, 0) << made.err;
    const auto bytes = read_bytes(dir.file("back.pix"));
    // The length comes first, so that a file cut short cannot pass by agreeing in the bytes it
    // has.
    ASSERT_EQ(bytes.size(), 16384u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], c.picture[i]) << "byte " << i;
    }
  }
}

TEST(Pixconv, ToPngDrawsThePictureAsTheCgaShowsIt) {
  const TempDir dir;
  write_bytes(dir.file("two.pix"), two_colour_drawing());
  ASSERT_EQ(RunPixconv({"to-png", dir.file("two.pix"), dir.file("two.png"), "--colours", "2"}).code,
            0);
  pc::RgbImage image = read_png(dir.file("two.png"));
  // Without --raw the PNG is 640 by 400 for both kinds: two-colour lines are doubled, four-colour
  // pixels are doubled both ways.
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(pixel(image, 3, 1), (pc::Rgb{0x55, 0xFF, 0x55}));  // line 0 doubled
  EXPECT_EQ(pixel(image, 3, 2), (pc::Rgb{0x55, 0xFF, 0x55}));  // the diagonal at line 1
  EXPECT_EQ(pixel(image, 3, 3), (pc::Rgb{0x55, 0xFF, 0x55}));
  EXPECT_EQ(pixel(image, 3, 4), (pc::Rgb{0, 0, 0}));

  write_bytes(dir.file("four.pix"), four_colour_drawing());
  ASSERT_EQ(
      RunPixconv({"to-png", dir.file("four.pix"), dir.file("four.png"), "--colours", "4"}).code, 0);
  image = read_png(dir.file("four.png"));
  ASSERT_EQ(image.width, 640);
  ASSERT_EQ(image.height, 400);
  EXPECT_EQ(pixel(image, 0, 0), (pc::Rgb{0, 0, 0xAA}));    // background colour 1
  // Halved and rounded down, 19, 14 is picture pixel 9, 7: the last column of its block and the
  // first line of the next one down. An error of one pixel in the doubling would show here.
  EXPECT_EQ(pixel(image, 19, 14), (pc::Rgb{0, 0xAA, 0}));  // value 1, palette 0
  EXPECT_EQ(pixel(image, 20, 0), (pc::Rgb{0, 0xAA, 0}));

  ASSERT_EQ(RunPixconv({"to-png", dir.file("four.pix"), dir.file("raw.png"), "--raw"}).code, 0);
  image = read_png(dir.file("raw.png"));
  EXPECT_EQ(image.width, 320);  // guessed four colours
  EXPECT_EQ(image.height, 200);
}

TEST(Pixconv, FromImageFitsAndReducesAnyImage) {
  const TempDir dir;
  // A JPEG of square pixels: grey on the left, orange on the right, an orange
  // halfway between the bright palette's red and yellow.
  pc::RgbImage image = testing_support::solid_image(300, 300, {128, 128, 128});
  // Red and yellow of the bright palette are 255, 85, 85 and 255, 255, 85. They differ in green
  // alone, and (85 + 255) / 2 = 170.
  for (int y = 0; y < 300; ++y) {
    for (int x = 150; x < 300; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * 300 + x) * 3;
      image.rgb[at] = 255;
      image.rgb[at + 1] = 170;
      image.rgb[at + 2] = 85;
    }
  }
  write_bytes(dir.file("in.jpg"), testing_support::encode_jpeg(image));
  // Background 17 is blue; bit 4 brightens palette 0.
  const std::vector<pc::Rgb> allowed = {
      {0, 0, 0xAA}, {0x55, 0xFF, 0x55}, {0xFF, 0x55, 0x55}, {0xFF, 0xFF, 0x55}};
  for (const char* dither : {"floyd", "ordered", "none"}) {
    SCOPED_TRACE(dither);
    const Outcome run =
        RunPixconv({"from-image", dir.file("in.jpg"), dir.file("out.pix"), "--colours", "4",
                    "--palette", "0", "--background", "17", "--dither", dither});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto bytes = read_bytes(dir.file("out.pix"));
    ASSERT_EQ(bytes.size(), 16384u);
    // The byte keeps the number whole, 16 for the brightness and 1 for blue, not just the colour
    // part.
    EXPECT_EQ(bytes[8000], 17);
    EXPECT_EQ(bytes[8001], 0);
    // With --raw one PNG pixel is one picture pixel, so the loops below see exactly what was
    // stored.
    ASSERT_EQ(
        RunPixconv({"to-png", dir.file("out.pix"), dir.file("out.png"), "--colours", "4", "--raw"})
            .code,
        0);
    const pc::RgbImage shown = read_png(dir.file("out.png"));
    ASSERT_EQ(shown.width, 320);
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_NE(std::find(allowed.begin(), allowed.end(), pixel(shown, x, y)), allowed.end())
            << x << ", " << y;
      }
    }
    // Square: the middle three quarters of the width; the sides are background.
    EXPECT_EQ(pixel(shown, 39, 100), allowed[0]);
    // On a 4:3 screen a square as high as the picture covers 240 of the 320 columns, 40 to 279.
    // Columns 39 and 280 are the nearest ones outside it.
    EXPECT_EQ(pixel(shown, 280, 100), allowed[0]);
    // The orange block: the nearer of red and yellow alone, or the two mixed.
    int red = 0, yellow = 0, count = 0;
    // The orange half covers columns 160 to 279. The sample stays 20 columns inside it and well
    // away from the top and bottom, so that neither the grey nor the background bleeds in. It
    // counts 80 x 80 = 6400 pixels.
    for (int y = 60; y < 140; ++y) {
      for (int x = 180; x < 260; ++x) {
        red += pixel(shown, x, y) == allowed[2];
        yellow += pixel(shown, x, y) == allowed[3];
        ++count;
      }
    }
    // Without dithering equal pixels get equal colours. Orange lies midway, so either neighbour
    // will do, but the whole block must agree on one.
    if (std::string(dither) == "none") {
      EXPECT_TRUE(red == count || yellow == count) << red << " red, " << yellow << " yellow";
    } else {
      // Of 6400 pixels more than 5760 must be red or yellow, and the yellow ones within 800 of
      // 3200: an even mix, with some room for stray colours from the dither.
      EXPECT_GT(red + yellow, count * 9 / 10);
      EXPECT_NEAR(yellow, count / 2, count / 8);
    }
  }
}

TEST(Pixconv, InfoShowsTheBytesAndAGuess) {
  const TempDir dir;
  write_bytes(dir.file("four.pix"), four_colour_drawing());
  Outcome run = RunPixconv({"info", dir.file("four.pix")});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out,
            "colour number (byte 8000): 1\npalette number (byte 8001): 0\ncolours (a guess): 4\n");
  // Here the palette byte is 1 and in the four-colour drawing it is 0, so a guess that took a set
  // palette byte as the sign of four colours would fail.
  write_bytes(dir.file("two.pix"), two_colour_drawing());
  run = RunPixconv({"info", dir.file("two.pix")});
  EXPECT_EQ(run.out,
            "colour number (byte 8000): 10\npalette number (byte 8001): 1\ncolours (a guess): 2\n");
}

// A WEFAX snapshot keeps colour byte 0 as stored, which two colours draw black on
// black: both commands say so, and to-png still writes the picture.
TEST(Pixconv, AColourOfZeroIsSaidToBeBlackOnBlack) {
  const TempDir dir;
  picture::PictureBytes unlit = two_colour_drawing();
  // Only the colour byte changes; the pixels stay lit, so the file is still guessed to be in two
  // colours.
  unlit[picture::colour_byte] = 0;
  write_bytes(dir.file("wefax.pix"), unlit);
  write_bytes(dir.file("lit.pix"), two_colour_drawing());
  const std::string note = "colour number 0: in two colours the picture is black on black";

  Outcome run = RunPixconv({"info", dir.file("wefax.pix")});
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.out.ends_with(note + "\n")) << run.out;
  // The note goes to the error stream, yet the exit code stays 0: it is a remark and not a
  // failure.
  run = RunPixconv({"to-png", dir.file("wefax.pix"), dir.file("wefax.png")});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "pixconv: " + dir.file("wefax.pix") + ": " + note + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("wefax.png")));
  // Four colours draw colour 0 as the background only; a lit colour says nothing.
  EXPECT_EQ(
      RunPixconv({"to-png", dir.file("wefax.pix"), dir.file("four.png"), "--colours", "4"}).err,
      "");
  EXPECT_EQ(RunPixconv({"info", dir.file("lit.pix")}).out.find(note), std::string::npos);
  EXPECT_EQ(RunPixconv({"to-png", dir.file("lit.pix"), dir.file("lit.png")}).err, "");
}

TEST(Pixconv, BadInputWritesNothing) {
  const TempDir dir;
  write_bytes(dir.file("short.pix"), std::vector<std::uint8_t>(16002, 0));
  write_bytes(dir.file("text.png"), std::string("not an image at all"));
  write_bytes(dir.file("good.pix"), two_colour_drawing());
  write_bytes(dir.file("long.pix"), std::vector<std::uint8_t>(16385, 0));
  // FF D8 FF is how a JPEG begins. At 20000 bytes the file also has the wrong length, so the
  // message expected below shows that the kind of file is judged before its size.
  std::vector<std::uint8_t> jpeg(20000, 0);
  jpeg[0] = 0xFF;
  jpeg[1] = 0xD8;
  jpeg[2] = 0xFF;
  write_bytes(dir.file("photo.jpg"), jpeg);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // An empty says means that the wording is left open: the run must still fail and print
  // something. The other messages are compared whole, with the path they name.
  const Case cases[] = {
      // A longer file would be drawn as noise from its first 16384 bytes.
      {{"to-png", dir.file("long.pix"), dir.file("out")},
       "pixconv: " + dir.file("long.pix") + ": 16385 bytes, a picture file has 16384\n"},
      {{"to-png", dir.file("photo.jpg"), dir.file("out")},
       "pixconv: " + dir.file("photo.jpg") +
           ": this is a JPEG image, not a picture file; use from-image\n"},
      {{"info", dir.file("photo.jpg")},
       "pixconv: " + dir.file("photo.jpg") +
           ": this is a JPEG image, not a picture file; use from-image\n"},
      {{"to-png", dir.file("short.pix"), dir.file("out")},
       "pixconv: " + dir.file("short.pix") + ": 16002 bytes, a picture file has 16384\n"},
      {{"info", dir.file("short.pix")},
       "pixconv: " + dir.file("short.pix") + ": 16002 bytes, a picture file has 16384\n"},
      {{"from-image", dir.file("text.png"), dir.file("out")},
       "pixconv: " + dir.file("text.png") + ": not a PNG or JPEG image\n"},
      {{"from-image", dir.file("good.pix"), dir.file("out")},
       "pixconv: " + dir.file("good.pix") + ": not a PNG or JPEG image\n"},
      {{"to-png", dir.file("missing.pix"), dir.file("out")},
       "pixconv: " + dir.file("missing.pix") + ": No such file or directory\n"},
      {{"from-image", dir.file("missing.png"), dir.file("out")},
       "pixconv: " + dir.file("missing.png") + ": No such file or directory\n"},
      {{"to-png", dir.file("good.pix"), dir.file("no-dir/out.png")},
       "pixconv: " + dir.file("no-dir/out.png") + ": No such file or directory\n"},
      {{"to-png", dir.file("good.pix"), dir.file("out"), "--colours", "3"}, ""},
      {{"from-image", dir.file("good.pix"), dir.file("out"), "--dither", "random"}, ""},
      {{"from-image", dir.file("good.pix"), dir.file("out"), "--background", "256"}, ""},
      {{"from-image", dir.file("good.pix"), dir.file("out"), "--palette", "2"}, ""},
      {{"convert", dir.file("good.pix")}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome run = RunPixconv(c.args);
    EXPECT_NE(run.code, 0);
    if (!c.says.empty()) {
      EXPECT_EQ(run.err, c.says);
    }
    EXPECT_FALSE(run.err.empty());
    // Checked after every case: neither an output nor a temporary file may remain, and the inputs
    // must still be there.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"good.pix", "long.pix", "photo.jpg",
                                                     "short.pix", "text.png"}));
  }
}

TEST(Pixconv, OutputOntoItsOwnInputIsRefused) {
  const TempDir dir;
  write_bytes(dir.file("good.pix"), two_colour_drawing());
  ASSERT_EQ(RunPixconv({"to-png", dir.file("good.pix"), dir.file("good.png")}).code, 0);
  // The link gives the input a second name, so comparing the two paths as text would not be enough
  // to see that they are one file.
  std::filesystem::create_symlink(dir.file("good.png"), dir.file("link.png"));
  const std::vector<std::uint8_t> picture = read_bytes(dir.file("good.pix"));
  const std::vector<std::uint8_t> png = read_bytes(dir.file("good.png"));
  const std::vector<std::vector<std::string>> cases = {
      {"to-png", dir.file("good.pix"), dir.file("good.pix")},
      {"from-image", dir.file("good.png"), dir.file("good.png")},
      {"from-image", dir.file("good.png"), dir.file("link.png")},
  };
  for (const auto& args : cases) {
    const Outcome run = RunPixconv(args);
    EXPECT_EQ(run.code, 1) << args[0];
    // The message names the output argument as it was typed, so the third case reports link.png
    // and not the file behind it.
    EXPECT_EQ(run.err, "pixconv: " + args[2] + ": is the input file; nothing written\n");
  }
  // A refusal that came after the output was opened for writing would leave these files emptied or
  // changed.
  EXPECT_EQ(read_bytes(dir.file("good.pix")), picture);
  EXPECT_EQ(read_bytes(dir.file("good.png")), png);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"good.pix", "good.png", "link.png"}));
}

TEST(Pixconv, AnExistingOutputIsKeptOnFailureAndReplacedWholeOnSuccess) {
  const TempDir dir;
  // Longer than the 16384 bytes of a picture file, so writing over it without cutting it short
  // would leave a tail of 0x77 for the comparison to find.
  const std::vector<std::uint8_t> old(50000, 0x77);
  write_bytes(dir.file("out"), old);
  write_bytes(dir.file("short.pix"), std::vector<std::uint8_t>(100, 0));
  // The input fails on its length, and the file already at the output path must come through byte
  // for byte.
  EXPECT_NE(RunPixconv({"to-png", dir.file("short.pix"), dir.file("out")}).code, 0);
  EXPECT_EQ(read_bytes(dir.file("out")), old);

  const picture::PictureBytes drawing = two_colour_drawing();
  write_bytes(dir.file("drawing.pix"), drawing);
  ASSERT_EQ(
      RunPixconv({"to-png", dir.file("drawing.pix"), dir.file("out.png"), "--colours", "2"}).code,
      0);
  ASSERT_EQ(RunPixconv({"from-image", dir.file("out.png"), dir.file("out"), "--background", "10",
                        "--palette", "1"})
                .code,
            0);
  EXPECT_EQ(read_bytes(dir.file("out")), std::vector<std::uint8_t>(drawing.begin(), drawing.end()));
  // No temporary file may be left beside the outputs, either by the failed run or by those that
  // succeeded.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"drawing.pix", "out", "out.png", "short.pix"}));
}

}  // namespace
}  // namespace pixconv
