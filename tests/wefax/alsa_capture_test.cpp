// Live audio through ALSA: a capture device defined in a private ~/.asoundrc (the
// file plugin, reading a recording as if the sound card heard it) is opened by
// name, gives the recording's samples, and the receiver gets the chart from them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/wefax/chart_fixture.hpp"
#include "wefax/audio_source.hpp"
#include "wefax/transmission.hpp"

namespace {

namespace fs = std::filesystem;

TEST(AlsaCapture, ADeviceGivesItsSamplesAndTheChartComesFromThem) {
  char name[] = "/tmp/wefax-alsaXXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path dir = name;
  const wefax::GreyImage chart = testing_support::TestChart(wefax::line_pixels(576), 30);
  wefax::TransmissionOptions options;
  options.lines_per_minute = 240;
  options.phasing_seconds = 8;
  const std::vector<float> audio = wefax::ModulateTransmission(chart, options);
  std::ofstream((dir / "in.raw").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(audio.data()),
             static_cast<std::streamsize>(audio.size() * sizeof(float)));
  // Raw floats in the machine's order, mono, at the rate the capture asks for.
  std::ofstream(dir / ".asoundrc") << "pcm.wefaxin {\n  type file\n  slave.pcm \"null\"\n"
                                   << "  file \"/dev/null\"\n  infile \""
                                   << (dir / "in.raw").string() << "\"\n  format \"raw\"\n}\n";
  // Read at ALSA's first use; this test is its own process.
  ::setenv("HOME", dir.c_str(), 1);

  const auto opened = wefax::OpenAudioSource("alsa:wefaxin");
  ASSERT_TRUE(opened) << opened.error();
  const auto& source = *opened;
  EXPECT_EQ(source->sample_rate_hz(), 11025);
  EXPECT_EQ(source->total_frames(), -1);
  std::vector<float> heard;
  std::vector<float> piece(1000);
  while (heard.size() < audio.size()) {
    const std::size_t n = source->Read(piece);
    ASSERT_GT(n, 0u) << source->error();
    heard.insert(heard.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  }
  heard.resize(audio.size());
  EXPECT_EQ(heard, audio);
  const auto charts = testing_support::Decode(heard, 11025, {});
  ASSERT_EQ(charts.charts.size(), 1u);
  EXPECT_EQ(charts.charts[0].ended_lines, 30);
  EXPECT_GE(testing_support::Agreement(charts.charts[0].image, chart), 0.97);

  const auto unknown = wefax::OpenAudioSource("alsa:no-such-device");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "alsa:no-such-device: No such file or directory");
  fs::remove_all(dir);
}

}  // namespace
