// pixconv's WEFAX audio subcommands: an image to a transmission and back, the
// charts of a recording each in its own file, and what goes wrong.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "image/image_files.hpp"
#include "image/whole_file.hpp"
#include "tests/picture/picture_fixtures.hpp"
#include "tests/tools/pixconv/pixconv_runner.hpp"
#include "tools/pixconv/pixconv_cli.hpp"
#include "tools/pixconv/wefax_audio_commands.hpp"
#include "wefax/sound_file.hpp"
#include "wefax/transmission.hpp"

namespace pixconv {
namespace {

using testing_support::TempDir;
using testing_support::write_bytes;

using Outcome = testing_support::PixconvOutcome;
using testing_support::RunPixconv;

// Black and white quarters and a red stripe (grey once sent), 400 x 100.
image::RgbImage Quarters() {
  image::RgbImage picture;
  picture.width = 400;
  picture.height = 100;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // White where both halves agree: 0, 0 is left and top, so white; 300, 0 is right and top, so
      // black; 300, 99 is right and bottom, so white again.
      const bool white = (x < 200) == (y < 50);
      const std::uint8_t level = white ? 255 : 0;
      // Ten lines across the middle, over the seam where the quarters swap. Pixels are appended,
      // so the loops must go line by line from the left.
      if (y >= 45 && y < 55) {
        picture.rgb.insert(picture.rgb.end(), {255, 0, 0});
      } else {
        picture.rgb.insert(picture.rgb.end(), {level, level, level});
      }
    }
  }
  return picture;
}

// Share of pixels on the same side of half brightness (red counts as dark).
double Agreement(const image::RgbImage& a, const image::RgbImage& b) {
  long same = 0;
  // Only the area both images share is compared, from the top left corner. Each index uses its own
  // image's width, so the sizes may differ.
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t ia = 3 * static_cast<std::size_t>(y * a.width + x);
      const std::size_t ib = 3 * static_cast<std::size_t>(y * b.width + x);
      // Green decides: it is 0 in pure red, and the grey that red turns into, about 76 by the
      // usual luma weights, is below 128 as well. The stripe therefore counts as dark before and
      // after sending.
      same += (a.rgb[ia + 1] >= 128) == (b.rgb[ib + 1] >= 128);
    }
  }
  // If either image is empty this is 0 / 0, not a number, and the callers' EXPECT_GE fails on it.
  return static_cast<double>(same) / (static_cast<double>(w) * h);
}

TEST(PixconvWefax, AnImageSurvivesATransmissionAndBack) {
  struct Case {
    std::vector<std::string> options;
    int rate, lines_per_minute, ioc, width;
  };
  // The width is the IOC times pi, rounded down: 576 gives 1809 and 288 gives 904.
  const Case cases[] = {
      {{"--phasing", "8"}, 11025, 120, 576, 1809},
      {{"--rate", "8000", "--lpm", "240", "--ioc", "288", "--phasing", "8"}, 8000, 240, 288, 904},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ioc);
    const TempDir dir;
    const auto png = image::encode_png(Quarters());
    ASSERT_TRUE(png);
    write_bytes(dir.file("in.png"), *png);
    std::vector<std::string> args{"to-wefax-audio", dir.file("in.png"), dir.file("fax.wav")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome made = RunPixconv(args);
    ASSERT_EQ(made.code, 0) << made.err;
    // The source is 400 by 100, so 1809 pixels of width give 452 lines and 904 give 226.
    const int height = c.width / 4;  // the image's proportions at full resolution
    {
      // The block closes the sound file before the decoder opens it by name.
      const auto opened = wefax::SoundFile::Open(dir.file("fax.wav"));
      ASSERT_TRUE(opened) << opened.error();
      const auto& sound = *opened;
      EXPECT_EQ(sound->sample_rate_hz(), c.rate);
      const double line = 60.0 / c.lines_per_minute;
      // 5 s come before the phasing and 15 s after the chart, and the phasing is rounded to whole
      // lines. At 120 lines a minute a line takes 0.5 s: 5 + 8 + 452 x 0.5 + 15 = 254 s. At 240 it
      // is 5 + 8 + 226 x 0.25 + 15 = 84.5 s.
      const double seconds = 5 + std::round(8 / line) * line + height * line + 15;
      EXPECT_NEAR(static_cast<double>(sound->total_frames()) / c.rate, seconds, 0.01);
    }
    // No options are given, so the line rate and the IOC in the report have to come from the
    // recording itself.
    const Outcome decoded =
        RunPixconv({"from-wefax-audio", dir.file("fax.wav"), dir.file("out.png")});
    ASSERT_EQ(decoded.code, 0) << decoded.err;
    EXPECT_EQ(decoded.err, "");  // no progress line when it is no terminal
    // Made with a true clock, the error measured is a small figure.
    char head[100], tail[100];
    // The measured error cannot be matched as text, so the report is checked in two pieces round
    // it and the number between them is read on its own. The start at 0:13.0 is the 5 s and the 8
    // s of phasing.
    std::snprintf(head, sizeof head, "Chart 1: %d lines a minute, IOC %d, clock error ",
                  c.lines_per_minute, c.ioc);
    std::snprintf(tail, sizeof tail, " ppm (measured), starts at 0:13.0, %d lines: ", height);
    // Must hold before the next check, which reads the number at a fixed distance into the text;
    // atof then stops at the space before ppm.
    ASSERT_TRUE(decoded.out.starts_with(head)) << decoded.out;
    EXPECT_NEAR(std::atof(decoded.out.c_str() + std::strlen(head)), 0, 3) << decoded.out;
    EXPECT_NE(decoded.out.find(tail + dir.file("out.png") + "\n"), std::string::npos)
        << decoded.out;
    // A grey PNG: IHDR's bit depth 8, colour type 0.
    const auto file = image::read_file_whole(dir.file("out.png"));
    ASSERT_TRUE(file) << file.error();
    // A PNG has 8 bytes of signature, 4 of length, 4 of type and 4 each of width and height, which
    // puts the bit depth at byte 24 and the colour type at 25.
    ASSERT_GT(file->size(), 26u);
    EXPECT_EQ((*file)[24], 8);
    EXPECT_EQ((*file)[25], 0);
    const auto read_got = image::read_image_file(dir.file("out.png"));
    ASSERT_TRUE(read_got) << read_got.error();
    const image::RgbImage& got = *read_got;
    EXPECT_EQ(got.width, c.width);
    EXPECT_EQ(got.height, height);
    const auto read_want = image::read_image_file(dir.file("in.png"));
    ASSERT_TRUE(read_want);
    const image::RgbImage& want = *read_want;
    // The source at the chart's size, by nearest pixel.
    image::RgbImage scaled{got.width, got.height, {}};
    // Multiplying before dividing keeps the integer arithmetic exact enough and the index inside
    // the source. At width 1809, x = 904 gives 904 * 400 / 1809 = 199, the last column of the left
    // half, and x = 905 gives 200.
    for (int y = 0; y < got.height; ++y) {
      for (int x = 0; x < got.width; ++x) {
        const std::size_t at =
            3 * static_cast<std::size_t>((y * want.height / got.height) * want.width +
                                         x * want.width / got.width);
        scaled.rgb.insert(scaled.rgb.end(), want.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                          want.rgb.begin() + static_cast<std::ptrdiff_t>(at + 3));
      }
    }
    // Leaves 3 pixels in 100 for the edges, where resampling and the trip through sound can tip a
    // pixel over half brightness.
    EXPECT_GE(Agreement(got, scaled), 0.97);
  }
}

TEST(PixconvWefax, EachChartGetsItsOwnFileAndAGivenClockErrorIsSaid) {
  const TempDir dir;
  wefax::GreyImage chart{wefax::line_pixels(576), 20,
                         std::vector<std::uint8_t>(wefax::line_pixels(576) * 20, 255)};
  wefax::TransmissionOptions options;
  options.lines_per_minute = 240;
  options.phasing_seconds = 8;
  std::vector<float> audio = wefax::ModulateTransmission(chart, options);
  // A copy, because a vector must not be given its own range to insert: growing it would leave
  // those iterators dangling.
  const std::vector<float> again = audio;
  // Two whole transmissions end to end, so the decoder has to finish the first chart and look for
  // the start of another.
  audio.insert(audio.end(), again.begin(), again.end());
  const auto encoded = wefax::EncodeWav(audio, 11025);
  ASSERT_TRUE(encoded);
  const std::vector<std::uint8_t>& wav = *encoded;
  write_bytes(dir.file("two.wav"), wav);
  const Outcome run =
      RunPixconv({"from-wefax-audio", dir.file("two.wav"), dir.file("chart.png"), "--ppm", "12.5"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("Chart 1: 240 lines a minute, IOC 576, clock error +12.5 ppm (as given)"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Chart 2: "), std::string::npos) << run.out;
  // The first chart keeps the name as given and the second gets its number. In the list
  // "chart-2.png" comes first because '-' sorts before '.'.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"chart-2.png", "chart.png", "two.wav"}));
}

TEST(PixconvWefax, WithoutPhasingItSaysWhatWasAssumed) {
  // White paper with dark strokes inside equal margins, sent without phasing at
  // 240 lines a minute: the rate is given, the rest the chart itself tells.
  const TempDir dir;
  image::RgbImage paper;
  paper.width = 600;
  paper.height = 300;
  for (int y = 0; y < paper.height; ++y) {
    for (int x = 0; x < paper.width; ++x) {
      // A frame round the strokes, 40 pixels from either edge.
      const bool stroke =
          x >= 40 && x < 560 &&
          ((x - 40) % 65 < 4 || x >= 556 || y % 50 < 3 || ((x + 2 * y) % 97 < 6 && y > 100));
      paper.rgb.insert(paper.rgb.end(), 3, stroke ? 0 : 255);
    }
  }
  const auto png = image::encode_png(paper);
  ASSERT_TRUE(png);
  write_bytes(dir.file("in.png"), *png);
  // With no phasing lines the recording carries no mark of where a line starts.
  const Outcome made = RunPixconv({"to-wefax-audio", dir.file("in.png"), dir.file("fax.wav"),
                                   "--phasing", "0", "--lpm", "240"});
  ASSERT_EQ(made.code, 0) << made.err;
  const Outcome decoded =
      RunPixconv({"from-wefax-audio", dir.file("fax.wav"), dir.file("out.png"), "--lpm", "240"});
  ASSERT_EQ(decoded.code, 0) << decoded.err;
  // The rate is marked as assumed because it came from --lpm; the IOC bears no such mark.
  const std::string head = "Chart 1: 240 lines a minute (assumed), IOC 576, clock error ";
  ASSERT_TRUE(decoded.out.starts_with(head)) << decoded.out;
  EXPECT_NEAR(std::atof(decoded.out.c_str() + head.size()), 0, 3) << decoded.out;
  // Without phasing the chart follows directly on the first 5 s, hence 0:05.0 and not 0:13.0.
  EXPECT_NE(decoded.out.find(" ppm (measured on the chart), no phasing: line start at the "
                             "chart's margin, starts at 0:05.0, "),
            std::string::npos)
      << decoded.out;
  const auto read_got = image::read_image_file(dir.file("out.png"));
  ASSERT_TRUE(read_got) << read_got.error();
  const image::RgbImage& got = *read_got;
  image::RgbImage scaled{got.width, got.height, {}};
  // The same nearest-pixel scaling as in the phased test, here from 600 by 300.
  for (int y = 0; y < got.height; ++y) {
    for (int x = 0; x < got.width; ++x) {
      const std::size_t at =
          3 * static_cast<std::size_t>((y * paper.height / got.height) * paper.width +
                                       x * paper.width / got.width);
      scaled.rgb.insert(scaled.rgb.end(), paper.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                        paper.rgb.begin() + static_cast<std::ptrdiff_t>(at + 3));
    }
  }
  // Thin strokes have much more edge for their area than the quarters, and a line start found a
  // pixel or two off moves all of them, so the bound is lower than 0.97.
  EXPECT_GE(Agreement(got, scaled), 0.95);
}

TEST(PixconvWefax, ChartFileNames) {
  // Chart 1 keeps the path; later ones get their number before the last extension, or at the end
  // if there is none. Only the last dot counts, so chart.x.png becomes chart.x-3.png.
  EXPECT_EQ(chart_file_name("out/chart.png", 1), "out/chart.png");
  EXPECT_EQ(chart_file_name("out/chart.png", 2), "out/chart-2.png");
  EXPECT_EQ(chart_file_name("chart", 12), "chart-12");
  EXPECT_EQ(chart_file_name("a.b/chart.x.png", 3), "a.b/chart.x-3.png");
}

TEST(PixconvWefax, BadInputWritesNothing) {
  const TempDir dir;
  // Twenty seconds of silence: a sound file that opens well but holds no chart.
  const auto quiet_wav = wefax::EncodeWav(std::vector<float>(11025 * 20, 0.0f), 11025);
  ASSERT_TRUE(quiet_wav);
  // One second at 6000 Hz, below the lowest rate the decoder accepts.
  const auto slow_wav = wefax::EncodeWav(std::vector<float>(6000, 0.0f), 6000);
  ASSERT_TRUE(slow_wav);
  const auto png = image::encode_png(Quarters());
  ASSERT_TRUE(png);
  write_bytes(dir.file("quiet.wav"), *quiet_wav);
  write_bytes(dir.file("slow.wav"), *slow_wav);
  write_bytes(dir.file("in.png"), *png);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // The last three are refused for an option's value and not for a file. 96000 Hz is among them
  // although the decoder takes it: making a transmission has a narrower range than reading one.
  const Case cases[] = {
      {{"from-wefax-audio", dir.file("missing.wav"), dir.file("out.png")},
       "pixconv: " + dir.file("missing.wav") + ": No such file or directory\n"},
      {{"from-wefax-audio", dir.file("in.png"), dir.file("out.png")},
       "pixconv: " + dir.file("in.png") + ": Format not recognised.\n"},
      {{"from-wefax-audio", dir.file("quiet.wav"), dir.file("out.png")},
       "pixconv: " + dir.file("quiet.wav") +
           ": no chart found (no start tone, phasing lines or lines of a chart)\n"},
      {{"from-wefax-audio", dir.file("slow.wav"), dir.file("out.png")},
       "pixconv: " + dir.file("slow.wav") +
           ": sample rate 6000 Hz; 8000 to 96000 Hz are understood\n"},
      {{"to-wefax-audio", dir.file("quiet.wav"), dir.file("out.wav")},
       "pixconv: " + dir.file("quiet.wav") + ": not a PNG or JPEG image\n"},
      {{"to-wefax-audio", dir.file("in.png"), dir.file("no-dir/out.wav")},
       "pixconv: " + dir.file("no-dir/out.wav") + ": No such file or directory\n"},
      {{"to-wefax-audio", dir.file("in.png"), dir.file("out.wav"), "--lpm", "100"}, ""},
      {{"to-wefax-audio", dir.file("in.png"), dir.file("out.wav"), "--ioc", "300"}, ""},
      {{"to-wefax-audio", dir.file("in.png"), dir.file("out.wav"), "--rate", "96000"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Outcome run = RunPixconv(c.args);
    EXPECT_NE(run.code, 0);
    if (!c.says.empty()) {
      EXPECT_EQ(run.err, c.says);
    }
    EXPECT_FALSE(run.err.empty());
    // Compared after each case, so a half-written image or sound file is caught at the run that
    // left it.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.png", "quiet.wav", "slow.wav"}));
  }
}

}  // namespace
}  // namespace pixconv

namespace pixconv {
namespace {

TEST(PixconvWefax, AProgressLineCountsTheLinesAndIsClearedAtTheEnd) {
  const TempDir dir;
  const int width = wefax::line_pixels(576);
  wefax::GreyImage chart{width, 60,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width) * 60, 255)};
  wefax::TransmissionOptions options;
  options.phasing_seconds = 8;
  const auto encoded = wefax::EncodeWav(wefax::ModulateTransmission(chart, options), 11025);
  ASSERT_TRUE(encoded);
  const std::vector<std::uint8_t>& wav = *encoded;
  write_bytes(dir.file("fax.wav"), wav);
  FromWefaxAudio command;
  command.input = dir.file("fax.wav");
  command.output = dir.file("out.png");
  // Set by hand and run directly: through RunPixconv the streams are no terminal, and the progress
  // line stays off.
  command.progress = true;
  std::ostringstream out, err;
  ASSERT_EQ(run(command, out, err), 0) << err.str();
  const std::string shown = err.str();
  // Before the chart the share of the recording; in it, lines decoded of those the
  // rest of the recording can hold, the stop tone and black aside.
  EXPECT_TRUE(shown.starts_with("\rLooking for a start tone: ")) << shown;
  EXPECT_NE(shown.find(" % of the recording\033[K"), std::string::npos) << shown;
  const std::size_t chart_at = shown.find("\rChart 1: ");
  ASSERT_NE(chart_at, std::string::npos) << shown;
  // Ten characters are "\rChart 1: ", and the count runs up to the escape that clears the rest of
  // the line. From "\rChart 1: 20 of 60 lines decoded\033[K" this cuts "20 of 60 lines decoded".
  const std::string counts =
      shown.substr(chart_at + 10, shown.find('\033', chart_at) - chart_at - 10);
  int decoded = 0, of = 0;
  ASSERT_EQ(std::sscanf(counts.c_str(), "%d of %d lines decoded", &decoded, &of), 2) << counts;
  EXPECT_GT(decoded, 0);
  // This is the first count shown for the chart, so it must come while lines are still missing.
  EXPECT_LT(decoded, 60);
  EXPECT_EQ(of, 60);
  // The last thing written clears the line, so no progress stays on the screen.
  EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
  EXPECT_NE(out.str().find("60 lines"), std::string::npos);

  // On a terminal both streams share the screen: the report of a chart starts on
  // a cleared line, not at the end of the progress.
  std::ostringstream screen;
  // One stream for both shows the order in which they were written, which two separate ones would
  // hide.
  ASSERT_EQ(run(command, screen, screen), 0) << screen.str();
  const std::string both = screen.str();
  const std::size_t rate_at = both.find(" lines a minute");
  ASSERT_NE(rate_at, std::string::npos) << both;
  // Only the report says " lines a minute", so searching back from there finds its own "Chart 1: "
  // and not one of the progress lines before it.
  const std::size_t report_at = both.rfind("Chart 1: ", rate_at);
  EXPECT_TRUE(both.substr(0, report_at).ends_with("\r\033[K")) << both;
}

}  // namespace
}  // namespace pixconv
