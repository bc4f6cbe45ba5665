/*
 * Decodes audio into chart lines on a thread of its own and pushes them to the simulator. Start
 * opens the source and launches Run, which calls Play once for a device, or once per entry into
 * WEFAX mode for a recording. Play feeds the samples to the chart decoder, which calls back into
 * ChartLines for each line. The atomic stop flag and the simulator's count of WEFAX entries are
 * what end a playback early.
 */
#include "tncsim/wefax_audio.hpp"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "tncsim/engine/simulator.hpp"
#include "wefax/bilevel.hpp"
#include "wefax/chart_decoder.hpp"

namespace tncsim {

namespace {

// Unpaced, the decoder stays this many lines ahead of the slowest TNC.
constexpr std::size_t backlog_lines = 40;
constexpr auto wait_step = std::chrono::milliseconds(5);
// Also how often a playback looks at the stop flag: at 48000 Hz a piece is 2400 samples.
constexpr double piece_seconds = 0.05;

// LineDecoded copies one type into the other element by element, so a difference in size would
// overrun the line or leave part of it unset.
static_assert(sizeof(wefax::BitLine) == sizeof(ScanLine));

// Each decoded line goes to the simulator as one bit a pixel; charts are
// announced on the standard output.
class ChartLines : public wefax::ChartSink {
 public:
  ChartLines(Simulator& simulator, bool dither) : simulator_(simulator), dither_(dither) {}

  void ChartStarted(const wefax::ChartInfo& info) override {
    // Rows count from 0 in each chart, and ToBitLine receives that row number along with the grey
    // values.
    line_ = 0;
    char text[160];
    std::snprintf(text, sizeof text,
                  "WEFAX chart: %d lines a minute, IOC %d%s, clock error %+.1f ppm (%s)",
                  info.lines_per_minute, info.ioc, info.ioc_assumed ? " (assumed)" : "", info.ppm,
                  info.ppm_measured ? "measured" : "as given");
    std::cout << text << std::endl;
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    const wefax::BitLine bits = wefax::ToBitLine(grey, dither_, line_++);
    ScanLine line;
    std::copy(bits.begin(), bits.end(), line.begin());
    simulator_.push_wefax_line(line);
  }
  void ChartEnded(int lines) override {
    std::cout << "WEFAX chart ended after " << lines << " lines" << std::endl;
  }

 private:
  Simulator& simulator_;
  bool dither_;
  int line_ = 0;
};

}  // namespace

WefaxAudioFeed::WefaxAudioFeed(Simulator& simulator, WefaxAudioOptions options)
    : simulator_(simulator), options_(std::move(options)) {}

// Destroying a thread that is still joinable would end the program. After an explicit Stop this
// second call does nothing more.
WefaxAudioFeed::~WefaxAudioFeed() {
  Stop();
}

bool WefaxAudioFeed::live() const {
  return options_.source.starts_with("alsa:");
}

// The source is opened on the caller's thread, so that a bad name comes back as an error before
// the thread exists. From then on source_ belongs to the thread.
base::Status WefaxAudioFeed::Start() {
  auto opened = wefax::OpenAudioSource(options_.source);
  if (!opened) return base::fail(opened.error());
  source_ = std::move(*opened);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return {};
}

void WefaxAudioFeed::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void WefaxAudioFeed::Run() {
  if (live()) {
    Play(*source_);
    if (!stop_ && !source_->error().empty()) std::cerr << "tncsim: " << source_->error() << "\n";
    return;
  }
  // A recording starts again at each entry into WEFAX mode, also while it plays.
  std::uint64_t played_for = simulator_.wefax_starts();
  while (!stop_) {
    const std::uint64_t starts = simulator_.wefax_starts();
    if (starts == played_for) {
      std::this_thread::sleep_for(wait_step * 10);
      continue;
    }
    // Recorded before playing, so that an entry during the playback is noticed. If the count goes
    // from 0 to 1, Play runs; if it reaches 2 meanwhile, Play returns, 2 differs from 1, and the
    // recording starts again.
    played_for = starts;
    // The first playback uses the source Start opened; later ones open it anew, which puts them
    // back at the beginning.
    if (!source_) {
      auto opened = wefax::OpenAudioSource(options_.source);
      if (!opened) {
        std::cerr << "tncsim: " << opened.error() << "\n";
        // The entry already counts as played, so a failed open is tried again only at the next
        // one.
        continue;
      }
      source_ = std::move(*opened);
    }
    std::cout << "WEFAX audio: playing " << options_.source << std::endl;
    Play(*source_);
    if (!source_->error().empty()) std::cerr << "tncsim: " << source_->error() << "\n";
    source_.reset();
  }
}

void WefaxAudioFeed::Play(wefax::AudioSource& source) {
  ChartLines lines(simulator_, options_.dither);
  wefax::DecoderOptions decoder_options;
  decoder_options.width = wefax::bilevel_width;
  decoder_options.ppm = options_.ppm;
  decoder_options.lines_per_minute = options_.lines_per_minute;
  decoder_options.ioc = options_.ioc;
  wefax::ChartDecoder decoder(source.sample_rate_hz(), decoder_options, lines);
  std::vector<float> piece(static_cast<std::size_t>(source.sample_rate_hz() * piece_seconds));
  // A device delivers samples at its own pace, so only a recording needs a clock.
  const bool paced = options_.real_time && !live();
  const auto began = std::chrono::steady_clock::now();
  double played_seconds = 0;
  const std::uint64_t starts = simulator_.wefax_starts();
  while (!stop_ && (live() || simulator_.wefax_starts() == starts)) {
    // Without pacing, the simulator's backlog holds the decoder back; otherwise a long recording
    // would pile up in memory.
    if (!paced && !live()) {
      while (!stop_ && simulator_.wefax_backlog() > backlog_lines)
        std::this_thread::sleep_for(wait_step);
    }
    const std::size_t n = source.Read(piece);
    if (n == 0) break;
    decoder.Push(std::span(piece).first(n));
    played_seconds += static_cast<double>(n) / source.sample_rate_hz();
    // The wait is measured from the start and not from the last piece, so decoding time does not
    // add up: after 20 pieces of 0.05 s the loop waits until 1 s after the start.
    if (paced) {
      std::this_thread::sleep_until(began +
                                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                        std::chrono::duration<double>(played_seconds)));
    }
  }
  // Reached after an early end too, so the decoder is told that no more samples follow.
  decoder.Finish();
}

}  // namespace tncsim
