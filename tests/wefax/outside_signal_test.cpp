// Signals made outside the project's code: a few lines here modulate a chart as
// the public description of HF weather fax has it (1500 Hz black, 2300 Hz
// white; 5 s of start tone alternating at 300 Hz for IOC 576; phasing lines
// black but for a white pulse of 5 % at the line start; the lines; 5 s of stop
// tone at 450 Hz, then black), written as a WAV file by hand; sox then adds
// noise, resamples, changes the format, or speeds it up as a receiver's
// drifting sound card would. The receiver must get the chart back each time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/wefax/chart_fixture.hpp"
#include "wefax/chart_decoder.hpp"
#include "wefax/sound_file.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int rate_hz = 11025;
constexpr int chart_height = 60;
constexpr double line_s = 0.5;  // 120 lines a minute
constexpr double amplitude = 0.3;

// Vertical bars of several widths over horizontal bands.
int ChartLevel(int x, int y, int width) {
  const int bar = x * 12 / width;
  if (y % 20 < 3) return 0;
  return (bar % 2 == 0) == (y < chart_height / 2) ? 255 : 0;
}

void WriteWav(const fs::path& path, const std::vector<std::int16_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  out.write("RIFF", 4);
  u32(36 + bytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate_hz);
  u32(rate_hz * 2);
  u16(2);
  u16(16);
  out.write("data", 4);
  u32(bytes);
  out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

// Level 0 (black) to 1 (white) at time t.
double Level(double t, int width) {
  const double phasing_from = 5, chart_from = 25, stop_from = chart_from + chart_height * line_s;
  auto square = [](double tt, double hz) { return std::fmod(tt * hz, 1.0) < 0.5 ? 1.0 : 0.0; };
  if (t < phasing_from) return square(t, 300);
  if (t < chart_from) return std::fmod(t - phasing_from, line_s) < 0.05 * line_s ? 1.0 : 0.0;
  if (t < stop_from) {
    const int y = static_cast<int>((t - chart_from) / line_s);
    const int x = static_cast<int>(std::fmod(t - chart_from, line_s) / line_s * width);
    return ChartLevel(x, y, width) / 255.0;
  }
  if (t < stop_from + 5) return square(t - stop_from, 450);
  return 0;
}

void Modulate(const fs::path& path) {
  const double total = 25 + chart_height * line_s + 15;
  std::vector<std::int16_t> samples(static_cast<std::size_t>(total * rate_hz));
  double phase = 0;
  for (std::size_t n = 0; n < samples.size(); ++n) {
    const double t = static_cast<double>(n) / rate_hz;
    phase += 2 * M_PI * (1500 + 800 * Level(t, 1809)) / rate_hz;
    samples[n] = static_cast<std::int16_t>(std::lround(32767 * amplitude * std::sin(phase)));
  }
  WriteWav(path, samples);
}

std::string Shell(const std::string& command) {
  std::string output;
  if (std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    if (::pclose(pipe) != 0) output = "FAILED: " + command + "\n" + output;
  }
  return output;
}

// The RMS amplitude that sox measures.
double Rms(const fs::path& path) {
  const std::string stat = Shell("sox " + path.string() + " -n stat");
  const auto at = stat.find("RMS     amplitude:");
  return at == std::string::npos ? 0 : std::atof(stat.c_str() + at + 18);
}

class OutsideSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (Shell("command -v sox").empty()) GTEST_SKIP() << "sox is not installed";
    char name[] = "/tmp/wefax-outsideXXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    source_ = dir_ / "made.wav";
    Modulate(source_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  testing_support::CollectedCharts DecodeFile(const fs::path& path) {
    auto opened = wefax::SoundFile::Open(path.string());
    EXPECT_TRUE(opened) << opened.error();
    testing_support::CollectedCharts sink;
    if (!opened) return sink;
    const auto& sound = *opened;
    wefax::ChartDecoder decoder(sound->sample_rate_hz(), {}, sink);
    std::vector<float> piece(4096);
    while (const std::size_t n = sound->Read(piece)) decoder.Push(std::span(piece).first(n));
    decoder.Finish();
    return sink;
  }

  fs::path dir_, source_;
};

TEST_F(OutsideSignal, ComesBackThroughWhatSoxDoesToIt) {
  const double noise_rms = [&] {
    // White noise at 10 dB below the signal in a 3 kHz band, spread up to half the rate.
    const double band_power = amplitude * amplitude / 2 / 10;
    return std::sqrt(band_power * (rate_hz / 2.0) / 3000);
  }();
  const std::string noise = (dir_ / "noise.wav").string();
  ASSERT_EQ(Shell("sox -n -r 11025 -c 1 -b 16 " + noise + " synth 70 whitenoise"), "");
  const double noise_gain = noise_rms / Rms(noise);
  ASSERT_GT(noise_gain, 0);
  struct Case {
    const char* what;
    std::string sox;  // IN and OUT stand for the files
    double ppm;
    double agreement;
  };
  const Case cases[] = {
      {"as made", "", 0, 0.97},
      {"resampled to 8 kHz", "sox IN -r 8000 OUT", 0, 0.97},
      {"48 kHz stereo float", "sox IN -r 48000 -c 2 -e floating-point OUT", 0, 0.97},
      {"a sound card 200 ppm slow", "sox IN OUT speed 1.0002", -200, 0.97},
      {"noise at 10 dB in 3 kHz",
       "sox -m -v 1 IN -v " + std::to_string(noise_gain) + " " + noise + " OUT", 0, 0.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path input = source_;
    if (!c.sox.empty()) {
      input = dir_ / "changed.wav";
      std::string command = c.sox;
      command.replace(command.find("IN"), 2, source_.string());
      command.replace(command.find("OUT"), 3, input.string());
      ASSERT_EQ(Shell(command), "");
    }
    const auto charts = DecodeFile(input);
    ASSERT_EQ(charts.charts.size(), 1u);
    const auto& got = charts.charts[0];
    EXPECT_EQ(got.info.lines_per_minute, 120);
    EXPECT_EQ(got.info.ioc, 576);
    EXPECT_NEAR(got.info.ppm, c.ppm, 20);
    EXPECT_EQ(got.ended_lines, chart_height);
    wefax::GreyImage want{got.image.width, chart_height, {}};
    for (int y = 0; y < chart_height; ++y) {
      for (int x = 0; x < want.width; ++x) {
        want.pixels.push_back(static_cast<std::uint8_t>(ChartLevel(x, y, want.width)));
      }
    }
    EXPECT_GE(testing_support::Agreement(got.image, want), c.agreement);
  }
}

}  // namespace
