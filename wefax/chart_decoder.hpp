#pragma once
// A WEFAX receiver as a push state machine: audio in, charts out. It waits for
// a start tone (which tells the index of cooperation), for phasing lines alone
// (a recording begun late), or for a chart's own lines (a recording begun in the
// middle of a chart); takes the line rate, the line start and the sample-clock
// error from the phasing lines, or without them the clock error from the
// chart's lines and the line start from its margin, then decodes one grey line
// a transmitted line until the stop tone, a new start tone or the end of the
// input. The chart's lines refine the clock error all along.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "wefax/line_drift.hpp"
#include "wefax/phasing.hpp"
#include "wefax/tone_detector.hpp"
#include "wefax/video_demodulator.hpp"
#include "wefax/wefax_signal.hpp"

namespace wefax {

inline constexpr int max_chart_lines = 8000;

// How much of each signal the receiver waits for; smaller values answer sooner
// but are fooled more easily.
struct DecoderLimits {
  double start_tone_seconds = 1.5;  // a start tone this long starts a chart
  double stop_tone_seconds = 1.0;   // a stop tone this long ends one
  double rate_guess_seconds = 6.0;  // phasing folded to find the line rate
  int phasing_lines = 5;            // pulses found before the line start is taken
  int max_lines = max_chart_lines;  // a chart ends after this many lines
  // Without phasing: lines gathered before the clock error and the line start are
  // taken from them, and lines a chart must show before it is taken for one.
  int align_lines = 96;
  int chart_check_lines = 8;
};

struct DecoderOptions {
  int width = 0;              // pixels a line; 0: full resolution (IOC x pi)
  std::optional<double> ppm;  // sample-clock error to correct; nothing: measured
  // Where the signal does not tell (no phasing, no start tone): 0 takes the usual.
  int lines_per_minute = 0;
  int ioc = 0;
  // Lines held to the chart's end and then placed by the clock error the whole
  // chart gave, for a file; a stream gets each line as soon as it is sure.
  bool whole_charts = false;
  DecoderLimits limits;
};

struct ChartInfo {
  int lines_per_minute = 0;
  int ioc = 0;
  bool ioc_assumed = false;  // no start tone was heard: the IOC is the options' or the usual
  // No phasing was heard and the rate is the options' or, when the chart's lines
  // did not tell it, the usual one.
  bool line_rate_assumed = false;
  bool line_start_from_margin = false;  // no phasing: the line start is the chart's margin
  double ppm = 0;                       // the clock error corrected at first
  bool ppm_measured = true;             // false when given; measured ones are refined as lines come
  double start_seconds = 0;             // where the first chart line begins in the input
  int width = 0;
};

class ChartSink {
 public:
  virtual ~ChartSink() = default;
  virtual void ChartStarted(const ChartInfo& info) = 0;
  // One line of `info.width` grey levels, 0 black to 255 white.
  virtual void LineDecoded(std::span<const std::uint8_t> grey) = 0;
  virtual void ChartEnded(int lines) = 0;
  // Just before ChartEnded, when the clock error was measured: the figure the
  // chart's own lines have refined it to.
  virtual void ClockErrorFinal(double /*ppm*/) {}
};

class ChartDecoder {
 public:
  ChartDecoder(double sample_rate_hz, DecoderOptions options, ChartSink& sink);

  void Push(std::span<const float> audio);
  // The input has ended: a chart under way ends with its complete lines.
  void Finish();

  // Progress: lines of the current chart so far, and the line period in audio samples.
  int chart_lines() const { return chart_lines_; }
  [[nodiscard]] bool in_chart() const { return state_ == State::chart; }
  double line_audio_samples() const { return period_ * demodulator_.decimation(); }
  // The clock error the current chart is corrected by, as its lines have refined it.
  double clock_error_ppm() const { return (period_ / nominal_period_ - 1) * 1e6; }

 private:
  enum class State { idle, phasing, aligning, chart };
  struct PendingLine {
    double start;   // video sample
    double period;  // the line's length as decoded
    std::vector<std::uint8_t> grey;
  };

  void Step();
  void WatchForStart();
  void BeginPhasing(std::uint64_t from);
  [[nodiscard]] bool LooksLikePhasing(std::uint64_t from) const;
  // Over video [from, to): the share of samples far beyond black and white, and
  // the mean level held to black and white.
  struct Spread {
    double wild = 0, mean = 0;
  };
  Spread LevelSpread(double from, double to) const;
  void TrackPhasing();
  void BeginChart();
  // The line rate at which the video from `from` on repeats line after line as a
  // chart's does (the options' rate only, when given); 0 when it looks like none.
  int ChartRate(std::uint64_t from) const;
  std::uint64_t ChartWindow() const;  // the video ChartRate looks at
  // `rate` 0: the rate is taken from the lines (or the options, or the usual).
  void BeginAligning(std::uint64_t from, bool tone_heard, int rate = 0);
  void Align();
  double MarginPhase(std::uint64_t from) const;
  // The envelope's spread over the line from `start` (see EnvelopeSpread).
  double LineEnvelope(double start) const;
  int CarrierGoneLines() const;
  void StartChartLines(double origin, double ppm);
  void MeasureDrift();
  void DecodeLines();
  void EndChart(std::uint64_t cut_at);
  void JudgeTone();
  [[nodiscard]] bool ChartGoesOn(std::uint64_t from) const;
  void ReleaseLines(bool all);
  void PlaceHeldLines();
  // The held lines placed by the period now known and, without phasing, by the
  // margin they show; returns how far the margin moved them (pixels).
  double PlaceLines();
  void PlaceStreamedLines();
  void ReportEnd();
  std::vector<std::uint8_t> Pixels(double line_start) const;
  float At(std::uint64_t sample) const { return video_[static_cast<std::size_t>(sample - base_)]; }
  std::uint64_t end() const { return base_ + video_.size(); }
  void Trim(std::uint64_t keep_from);

  DecoderOptions options_;
  ChartSink& sink_;
  VideoDemodulator demodulator_;
  ToneDetector tones_;
  double video_rate_hz_;
  std::vector<float> fresh_;
  std::vector<float> video_;  // from sample base_ on
  std::uint64_t base_ = 0;
  std::vector<EnvelopeBlock> envelope_;  // from block envelope_base_ on
  std::uint64_t envelope_base_ = 0;
  int noise_lines_ = 0;  // of the chart, in a row, noise alone
  bool streamed_placed_ = false;
  double noise_from_ = 0;

  State state_ = State::idle;
  int ioc_ = default_ioc;
  bool ioc_assumed_ = false;
  int idle_blocks_ = 0;
  std::uint64_t phasing_start_ = 0;
  int lines_per_minute_ = 0;
  double period_ = 0;  // video samples a line, corrected
  double nominal_period_ = 0;
  double first_centre_ = 0;
  int phasing_line_ = 0;
  int misses_ = 0;
  int clear_misses_ = 0;  // misses on lines not lost in noise
  std::vector<double> found_lines_, found_positions_, found_black_, found_white_;
  double black_ = 0, span_ = 1;  // the levels of black and white - black

  bool line_rate_assumed_ = false;
  bool line_start_from_margin_ = false;
  std::uint64_t align_from_ = 0;
  bool align_after_tone_ = false;  // align_from_ is where a start tone ended
  LineDrift drift_{1};
  bool measuring_ = false;          // the chart's lines refine the clock error
  std::deque<double> unmeasured_;   // starts of lines not yet given to drift_
  std::optional<Tone> heard_tone_;  // inside the chart, not yet judged
  std::uint64_t heard_from_ = 0;
  std::uint64_t dismissed_from_ = UINT64_MAX;  // a run taken for the chart's own pattern

  double chart_origin_ = 0;  // start of chart line 0, in video samples
  // The period the phasing gave and the lines from the centre of its fit to the
  // chart's first line: a whole chart's refined period moves the start from there.
  double phasing_period_ = 0;
  double phasing_lead_ = 0;
  double next_start_ = 0;  // of the next line to decode
  int chart_lines_ = 0;    // decoded
  int released_ = 0;
  std::deque<PendingLine> pending_;
  int width_ = 0;
};

}  // namespace wefax
