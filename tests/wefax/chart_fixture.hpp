#pragma once
// Test charts and a sink that keeps what the decoder delivers.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "wefax/chart_decoder.hpp"
#include "wefax/grey_image.hpp"

namespace testing_support {

// Bars, a grid and a grey wedge: every column and row differs from its neighbours.
inline wefax::GreyImage TestChart(int width, int height) {
  wefax::GreyImage image{width, height,
                         std::vector<std::uint8_t>(static_cast<std::size_t>(width * height))};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int band = x * 16 / width;
      std::uint8_t level = 255;
      if (y < height / 4) {
        level = static_cast<std::uint8_t>(x * 255 / (width - 1));  // wedge
      } else if ((band + y / 8) % 3 == 0) {
        level = 0;
      } else if (x % (width / 20) < width / 200 + 1 || y % 16 == 0) {
        level = 0;  // grid
      }
      image.pixels[static_cast<std::size_t>(y * width + x)] = level;
    }
  }
  return image;
}

struct DecodedChart {
  wefax::ChartInfo info;
  wefax::GreyImage image;
  int ended_lines = -1;
  double final_ppm = 0;  // as the chart's end reported it
};

struct CollectedCharts : wefax::ChartSink {
  std::vector<DecodedChart> charts;
  void ChartStarted(const wefax::ChartInfo& info) override {
    charts.push_back({info, {info.width, 0, {}}, -1, info.ppm});
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    auto& image = charts.back().image;
    image.pixels.insert(image.pixels.end(), grey.begin(), grey.end());
    ++image.height;
  }
  void ChartEnded(int lines) override { charts.back().ended_lines = lines; }
  void ClockErrorFinal(double ppm) override { charts.back().final_ppm = ppm; }
};

inline CollectedCharts Decode(std::span<const float> audio, double rate_hz,
                              wefax::DecoderOptions options) {
  CollectedCharts sink;
  wefax::ChartDecoder decoder(rate_hz, options, sink);
  // In pieces of uneven size, as a sound card would hand them over.
  std::size_t at = 0;
  for (std::size_t piece = 997; at < audio.size(); piece = piece * 7 % 4093 + 1) {
    const std::size_t n = std::min(piece, audio.size() - at);
    decoder.Push(audio.subspan(at, n));
    at += n;
  }
  decoder.Finish();
  return sink;
}

// Share of pixels on the same side of half brightness, over the common area.
inline double Agreement(const wefax::GreyImage& a, const wefax::GreyImage& b) {
  const int w = std::min(a.width, b.width), h = std::min(a.height, b.height);
  if (w == 0 || h == 0) return 0;
  long same = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      same += (a.pixels[static_cast<std::size_t>(y * a.width + x)] >= 128) ==
              (b.pixels[static_cast<std::size_t>(y * b.width + x)] >= 128);
    }
  }
  return static_cast<double>(same) / (static_cast<double>(w) * h);
}

}  // namespace testing_support
