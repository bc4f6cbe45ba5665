// A chart from a receiver's audio, end to end: tncsim plays a WAV recording in
// real time and decodes it as its WEFAX stream, paced at 9600 baud as a TNC
// would send it, the real skyvane paints it in a terminal (a tmux pane), and the
// picture saved with F2 shows the chart that was sent. (Unpaced, the stream
// would outrun the viewer's receive ring, as on the PC.) A short transmission
// keeps it to about 20 seconds.

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tmux_fixture.hpp"
#include "wefax/bilevel.hpp"
#include "wefax/sound_file.hpp"
#include "wefax/transmission.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int chart_lines = 40;

// Bars and blocks of several sizes, and a grey wedge.
wefax::GreyImage SourceChart() {
  wefax::GreyImage chart{wefax::line_pixels(576), chart_lines, {}};
  for (int y = 0; y < chart_lines; ++y) {
    for (int x = 0; x < chart.width; ++x) {
      if (y < 8) {
        chart.pixels.push_back(static_cast<std::uint8_t>(x * 255 / (chart.width - 1)));
        continue;
      }
      const bool bar = (x * (y < 24 ? 9 : 23) / chart.width) % 2 == 0;
      const bool block = (y / 5) % 2 == 0;
      chart.pixels.push_back(bar == block ? 255 : 0);
    }
  }
  return chart;
}

class SkyvaneWefaxAudio : public testing_support::TmuxFixture {
 protected:
  void SetUp() override {
    if (!StartTmux("svwav", {"skyvane", "tncsim"})) return;
    skyvane_ = Program("skyvane");
    tncsim_ = Program("tncsim");
  }
  void Send(const std::string& keys) { ASSERT_TRUE(tmux->Send("viewer", keys)); }
  ::testing::AssertionResult WaitFor(const std::string& part) {
    return tmux->WaitFor("viewer", part, 1);
  }

  fs::path skyvane_, tncsim_;
};

TEST_F(SkyvaneWefaxAudio, PaintsTheChartDecodedFromTheRecording) {
  const wefax::GreyImage chart = SourceChart();
  wefax::TransmissionOptions options;
  options.lines_per_minute = 240;
  options.phasing_seconds = 6;
  options.amplitude = 0.3f;
  const auto encoded = wefax::EncodeWav(wefax::ModulateTransmission(chart, options), 11025);
  ASSERT_TRUE(encoded) << encoded.error();
  const std::vector<std::uint8_t>& wav = *encoded;
  const fs::path recording = dir / "chart.wav";
  std::ofstream(recording, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));

  ASSERT_TRUE(tmux->Start("sim", tncsim_.string() + " --pty-dir " + (dir / "ptys").string() +
                                     " --rfc2217-port 0 --tncs 1 --echo --wefax-audio " +
                                     recording.string() + " > " + (dir / "sim.log").string()));
  for (int attempt = 0; attempt < 200 && !fs::exists(dir / "ptys" / "tnc1"); ++attempt)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(dir / "ptys" / "tnc1")) << "tncsim made no pty";
  ASSERT_TRUE(tmux->Start(
      "viewer", "cd " + dir.string() + " && " + skyvane_.string() + " --drive C=" + dir.string() +
                    " --com1 " + (dir / "ptys" / "tnc1").string() + "; echo EXIT=$?; sleep 30"));
  ASSERT_TRUE(WaitFor("Press any key to continue"));
  Send("x");
  ASSERT_TRUE(WaitFor("cmd:"));
  Send("F1");
  // One scan a screen line, long before the chart's first line: start tone and
  // phasing take 11 seconds.
  Send("1");

  std::vector<wefax::BitLine> want;
  for (int y = 0; y < chart_lines; ++y) want.push_back(wefax::ToBitLine(chart.row(y), false, y));
  double agreement = 0;
  bool rest_black = false;
  std::string last_problem = "nothing saved";
  for (int save = 1; save <= 90 && agreement < 0.97; ++save) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send("F2");
    char name[16];
    std::snprintf(name, sizeof name, "WEFAX%03d.PNG", save);
    const fs::path saved = dir / name;
    for (int attempt = 0; attempt < 100 && !fs::exists(saved); ++attempt)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<unsigned char> rows;
    unsigned width = 0, height = 0;
    if (const unsigned failed = lodepng::decode(rows, width, height, saved.string(), LCT_GREY, 1)) {
      last_problem = std::string(name) + ": " + lodepng_error_text(failed);
      continue;
    }
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 350u);
    long same = 0;
    for (int n = 0; n < chart_lines; ++n) {
      for (std::size_t b = 0; b < 80; ++b) {
        const unsigned differ =
            want[static_cast<std::size_t>(n)][b] ^ rows[static_cast<std::size_t>(n) * 80 + b];
        same += 8 - std::popcount(differ);
      }
    }
    agreement = static_cast<double>(same) / (chart_lines * 640.0);
    // Below the chart nothing was painted: the stop tone ended the stream.
    rest_black = std::all_of(rows.begin() + chart_lines * 80, rows.end(),
                             [](unsigned char byte) { return byte == 0; });
    last_problem = std::string(name) + ": " + std::to_string(agreement * 100) + " % agree";
  }
  EXPECT_GE(agreement, 0.97) << last_problem;
  EXPECT_TRUE(rest_black);

  Send("F1");
  ASSERT_TRUE(WaitFor("Picture saved as WEFAX"));
  Send("Escape");
  EXPECT_TRUE(WaitFor("EXIT=0"));
  std::ifstream log(dir / "sim.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("WEFAX chart: 240 lines a minute, IOC 576"), std::string::npos) << text;
}

}  // namespace
