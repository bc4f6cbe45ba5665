#include "wefax/chart_decoder.hpp"

#include <algorithm>
#include <cmath>

#include "wefax/margin.hpp"

namespace wefax {

namespace {

constexpr double longest_phasing_seconds = 60.0;
constexpr double longest_tone_seconds = 20.0;  // start and stop tones last about 5 s
// Video beyond black and white by this much is noise, not a signal; a phasing
// line with this share of it is taken as lost in a fade.
constexpr float wild_below = -0.3f, wild_above = 1.3f;
constexpr double fade_wild_share = 0.03;
constexpr double light_line = 0.5;  // a chart's paper, not a dark phasing line
// Lines without a pulse, clear or not, that end the phasing.
constexpr int lost_phasing_lines = 12;
// The chart's lines looked at for their line rate, averaged over this many video
// samples; how alike they must be (identical lines reach about 0.8 at 10 dB SNR,
// noise 0.05), and how nearly as alike a faster rate than the best one.
constexpr double chart_check_seconds = 4.0;
constexpr std::size_t rate_step = 4;
constexpr double least_chart_likeness = 0.35;
constexpr double multiple_likeness = 0.8;
// A line whose envelope spreads this much is noise alone (noise gives 1.27, the
// fax 1.24 even at -5 dB in 3 kHz), and this long a run of them ends the chart.
constexpr double noise_envelope = 1.255;
constexpr double carrier_gone_seconds = 3.0;
// A stream without phasing waits for this many lines to place its first ones.
constexpr int streamed_placing_lines = 240;
// How late, in lines, a start tone's end may be heard after the chart began.
constexpr double tone_end_lag_lines = 0.1;

}  // namespace

ChartDecoder::ChartDecoder(double sample_rate_hz, DecoderOptions options, ChartSink& sink)
    : options_(options),
      sink_(sink),
      demodulator_(sample_rate_hz),
      tones_(demodulator_.video_rate_hz()),
      video_rate_hz_(demodulator_.video_rate_hz()) {}

void ChartDecoder::Push(std::span<const float> audio) {
  fresh_.clear();
  demodulator_.Push(audio, fresh_, &envelope_);
  for (const float level : fresh_) {
    video_.push_back(level);
    if (tones_.Push(level)) Step();
  }
  if (state_ == State::chart) DecodeLines();
  if (state_ == State::phasing) TrackPhasing();
  if (state_ == State::aligning &&
      static_cast<double>(end()) >=
          static_cast<double>(align_from_) + options_.limits.align_lines * nominal_period_) {
    Align();
    if (state_ == State::chart) DecodeLines();
  }
}

void ChartDecoder::Finish() {
  if (state_ == State::aligning) Align();
  if (state_ != State::chart) return;
  DecodeLines();
  // A tone the recording ended in is taken as what it sounds like.
  if (heard_tone_) {
    EndChart(heard_from_);
    return;
  }
  PlaceHeldLines();
  ReleaseLines(true);
  ReportEnd();
  state_ = State::idle;
}

void ChartDecoder::ReportEnd() {
  if (options_.ppm) {
    sink_.ChartEnded(released_);
    return;
  }
  sink_.ClockErrorFinal((period_ / nominal_period_ - 1) * 1e6);
  sink_.ChartEnded(released_);
}

void ChartDecoder::Step() {
  switch (state_) {
    case State::idle:
      WatchForStart();
      break;
    case State::phasing:
      TrackPhasing();
      break;
    case State::aligning: {
      // A stop or start tone before enough lines: the chart is what came so far.
      bool tone = tones_.run_seconds(Tone::stop) >= options_.limits.stop_tone_seconds;
      for (const Tone start : {Tone::start_576, Tone::start_288}) {
        tone = tone || tones_.run_seconds(start) >= options_.limits.start_tone_seconds;
      }
      if (!tone) break;
      Align();
      if (state_ != State::chart) break;
      DecodeLines();
      [[fallthrough]];
    }
    case State::chart: {
      DecodeLines();
      if (!heard_tone_) {
        auto heard = [&](Tone tone, double seconds) {
          return tones_.run_seconds(tone) >= seconds && tones_.run_start(tone) != dismissed_from_;
        };
        if (heard(Tone::stop, options_.limits.stop_tone_seconds)) heard_tone_ = Tone::stop;
        for (const Tone tone : {Tone::start_576, Tone::start_288}) {
          if (!heard_tone_ && heard(tone, options_.limits.start_tone_seconds)) heard_tone_ = tone;
        }
        if (heard_tone_) heard_from_ = tones_.run_start(*heard_tone_);
      }
      if (heard_tone_) {
        JudgeTone();
      } else {
        ReleaseLines(false);
      }
      break;
    }
  }
}

void ChartDecoder::JudgeTone() {
  // A chart's hatching or dithering can alternate as a tone does, for as long as
  // it lasts; the lines are held until what follows tells. A stop tone is
  // followed by black, noise, a start tone or the end of the recording; a start
  // tone inside a chart (no stop tone before it) ends it when phasing follows.
  const Tone tone = *heard_tone_;
  if (tone == Tone::stop) {
    for (const Tone start : {Tone::start_576, Tone::start_288}) {
      if (tones_.run_seconds(start) >= options_.limits.start_tone_seconds) {
        EndChart(heard_from_);
        WatchForStart();
        return;
      }
    }
  }
  if (tones_.run_seconds(tone) > longest_tone_seconds) {
    // Far longer than a transmitter's tone: the chart's own pattern, and the lines
    // held for it are let go.
    dismissed_from_ = heard_from_;
    heard_tone_.reset();
    ReleaseLines(false);
    return;
  }
  if (tones_.run_seconds(tone) > 0) return;  // still sounding
  const std::uint64_t over = tones_.run_end(tone);
  const double follow = tone == Tone::stop ? 2 * nominal_period_ + 2
                                           : options_.limits.rate_guess_seconds * video_rate_hz_;
  if (static_cast<double>(end()) < static_cast<double>(over) + follow) return;
  bool ends = !ChartGoesOn(over);
  for (const Tone start : {Tone::start_576, Tone::start_288}) {
    ends = ends || (tone == Tone::stop && tones_.run_end(start) > over);  // the next chart
  }
  if (tone != Tone::stop) ends = ends || LooksLikePhasing(over);
  heard_tone_.reset();
  if (!ends) {
    ReleaseLines(false);
    return;
  }
  EndChart(heard_from_);
  if (tone != Tone::stop) {
    ioc_ = tone == Tone::start_288 ? 288 : 576;
    WatchForStart();
  }
}

bool ChartDecoder::ChartGoesOn(std::uint64_t from) const {
  // Two lines' worth: a chart's lines (alike, not all black), or plain paper.
  const auto length = static_cast<std::size_t>(nominal_period_);
  from = std::max(from, base_);
  if (from + 2 * length > end()) return true;
  const float* a = video_.data() + (from - base_);
  double mean = 0;
  std::size_t wild = 0;
  for (std::size_t i = 0; i < 2 * length; ++i) {
    mean += a[i];
    if (a[i] < -0.3f || a[i] > 1.3f) ++wild;
  }
  mean /= static_cast<double>(2 * length);
  if (static_cast<double>(wild) > 0.2 * static_cast<double>(2 * length)) return false;  // noise
  double energy = 0;
  for (std::size_t i = 0; i < 2 * length; ++i) energy += (a[i] - mean) * (a[i] - mean);
  const double spread = std::sqrt(energy / static_cast<double>(2 * length)) / span_;
  if (spread < 0.1) return (mean - black_) / span_ > 0.25;  // even: black ends, paper goes on
  double sum = 0, energy_a = 0, energy_b = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const double x = a[i] - mean, y = a[i + length] - mean;
    sum += x * y;
    energy_a += x * x;
    energy_b += y * y;
  }
  return sum >= 0.35 * std::sqrt(energy_a * energy_b);
}

void ChartDecoder::WatchForStart() {
  // A start tone long enough, now over: phasing follows.
  for (const Tone tone : {Tone::start_576, Tone::start_288}) {
    if (tones_.run_seconds(tone) >= options_.limits.start_tone_seconds)
      ioc_ = tone == Tone::start_288 ? 288 : 576;
  }
  const Tone tone = ioc_ == 288 ? Tone::start_288 : Tone::start_576;
  const bool heard =
      tones_.run_end(tone) > 0 && tones_.run_end(tone) - tones_.run_start(tone) >=
                                      options_.limits.start_tone_seconds * video_rate_hz_;
  if (heard && tones_.run_seconds(tone) == 0 && tones_.run_end(tone) > phasing_start_) {
    ioc_assumed_ = false;
    BeginPhasing(tones_.run_end(tone));
    return;
  }
  // Phasing lines without a start tone before them (a recording begun late), looked
  // for once a second; the IOC is then taken as the usual one.
  const bool tone_running =
      tones_.run_seconds(Tone::start_576) > 0 || tones_.run_seconds(Tone::start_288) > 0;
  const auto window =
      static_cast<std::uint64_t>(options_.limits.rate_guess_seconds * video_rate_hz_);
  const bool checking =
      !tone_running && tones_.run_seconds(Tone::stop) == 0 && ++idle_blocks_ % 20 == 0;
  if (checking && end() >= base_ + window && end() - window >= phasing_start_ &&
      LooksLikePhasing(end() - window)) {
    ioc_ = options_.ioc > 0 ? options_.ioc : default_ioc;
    ioc_assumed_ = true;
    BeginPhasing(end() - window);
    return;
  }
  // Nor phasing: a chart's lines (a recording begun in the middle of a chart).
  const std::uint64_t chart_window = ChartWindow();
  // After the last tone long enough to be one; a chart's lines can alternate
  // like a tone for a moment.
  std::uint64_t after_tones = phasing_start_;
  const auto shortest_tone =
      static_cast<std::uint64_t>(options_.limits.stop_tone_seconds * video_rate_hz_);
  for (const Tone each : all_tones) {
    if (tones_.run_end(each) - tones_.run_start(each) >= shortest_tone)
      after_tones = std::max(after_tones, tones_.run_end(each));
  }
  // Only once the phasing lines would have been seen: they look like a chart too.
  const auto seen = std::max(window, chart_window);
  if (checking && end() >= base_ + seen && end() - seen >= after_tones) {
    if (const int rate = ChartRate(end() - chart_window)) {
      // From as early as the audio kept allows: the lines before the check too.
      ioc_ = options_.ioc > 0 ? options_.ioc : default_ioc;
      ioc_assumed_ = true;
      BeginAligning(std::max(base_, after_tones), false, rate);
      return;
    }
  }
  // Nothing under way: keep a few seconds for a tone that began earlier.
  const auto keep = std::max(static_cast<std::uint64_t>(10 * video_rate_hz_), chart_window);
  if (end() > keep) Trim(end() - keep);
}

void ChartDecoder::BeginPhasing(std::uint64_t from) {
  state_ = State::phasing;
  phasing_start_ = from;
  lines_per_minute_ = 0;
  found_lines_.clear();
  found_positions_.clear();
  found_black_.clear();
  found_white_.clear();
  phasing_line_ = 0;
  misses_ = 0;
  clear_misses_ = 0;
  Trim(phasing_start_);
}

ChartDecoder::Spread ChartDecoder::LevelSpread(double from, double to) const {
  const auto first = static_cast<std::uint64_t>(std::max(from, static_cast<double>(base_)));
  const auto last = std::min(static_cast<std::uint64_t>(std::max(0.0, to)), end());
  if (last <= first) return {};
  std::uint64_t wild = 0;
  double sum = 0;
  for (std::uint64_t at = first; at < last; ++at) {
    const float v = At(at);
    wild += v < wild_below || v > wild_above;
    sum += std::clamp(v, 0.0f, 1.0f);
  }
  const auto n = static_cast<double>(last - first);
  return {static_cast<double>(wild) / n, sum / n};
}

bool ChartDecoder::LooksLikePhasing(std::uint64_t from) const {
  const auto length = static_cast<std::size_t>(options_.limits.rate_guess_seconds * video_rate_hz_);
  const std::span<const float> span(video_.data() + (from - base_), length);
  const LineRateGuess guess = GuessLineRate(span, video_rate_hz_);
  if (guess.lines_per_minute == 0) return false;
  // A pulse on nearly every line, not only on average.
  const double period = video_rate_hz_ * line_seconds(guess.lines_per_minute);
  int lines = 0, found = 0;
  for (double centre = guess.pulse_phase * period;
       centre + 0.25 * period < static_cast<double>(length); centre += period) {
    if (centre < 0.25 * period) continue;
    ++lines;
    const auto from_sample = static_cast<std::size_t>(centre - 0.25 * period);
    const auto to_sample = static_cast<std::size_t>(centre + 0.25 * period);
    if (FindPulse(span, from_sample, to_sample, phasing_pulse_share * period)) ++found;
  }
  return found >= 3 && found >= lines - 1;
}

void ChartDecoder::TrackPhasing() {
  if (lines_per_minute_ == 0) {
    const auto needed =
        static_cast<std::uint64_t>(options_.limits.rate_guess_seconds * video_rate_hz_);
    if (end() < phasing_start_ + needed) return;
    const std::span<const float> span(video_.data() + (phasing_start_ - base_), needed);
    const LineRateGuess guess = GuessLineRate(span, video_rate_hz_);
    if (guess.lines_per_minute == 0) {
      // A start tone without phasing: the chart's own lines place it.
      BeginAligning(phasing_start_, !ioc_assumed_);
      return;
    }
    lines_per_minute_ = guess.lines_per_minute;
    nominal_period_ = video_rate_hz_ * line_seconds(lines_per_minute_);
    first_centre_ = static_cast<double>(phasing_start_) + guess.pulse_phase * nominal_period_;
  }
  const double pulse = phasing_pulse_share * nominal_period_;
  const int longest = static_cast<int>(longest_phasing_seconds / line_seconds(lines_per_minute_));
  while (state_ == State::phasing) {
    const double expected = first_centre_ + phasing_line_ * nominal_period_;
    const double from = expected - 0.25 * nominal_period_;
    const double to = expected + 0.25 * nominal_period_;
    if (to >= static_cast<double>(end())) return;
    if (from >= static_cast<double>(base_)) {
      const auto found =
          FindPulse(video_, static_cast<std::size_t>(from - static_cast<double>(base_)),
                    static_cast<std::size_t>(to - static_cast<double>(base_)), pulse);
      if (found) {
        found_lines_.push_back(phasing_line_);
        found_black_.push_back(found->black);
        found_white_.push_back(found->white);
        found_positions_.push_back(found->centre + static_cast<double>(base_) -
                                   phasing_line_ * nominal_period_);
        misses_ = 0;
        clear_misses_ = 0;
      } else {
        ++misses_;
        // A line lost in noise (a fade) does not end the phasing; a clear one
        // without its pulse (the chart's first line) does.
        const Spread seen = LevelSpread(from, to);
        if (seen.wild < fade_wild_share || seen.mean > light_line) ++clear_misses_;
      }
    }
    ++phasing_line_;
    const auto found = static_cast<int>(found_lines_.size());
    if ((clear_misses_ >= 2 || misses_ >= lost_phasing_lines) &&
        found >= options_.limits.phasing_lines) {
      BeginChart();
      return;
    }
    // Pulses on few of the lines: a chart's content, not phasing; the chart's
    // own lines must place it.
    const bool few =
        phasing_line_ >= 4 * options_.limits.phasing_lines && 4 * found < phasing_line_;
    if (few || phasing_line_ >= longest) {
      BeginAligning(phasing_start_, !ioc_assumed_);
      return;
    }
  }
}

void ChartDecoder::BeginChart() {
  LineFit fit = FitLine(found_lines_, found_positions_);
  double ppm = 0;
  if (options_.ppm) {
    ppm = *options_.ppm;
    period_ = nominal_period_ * (1 + ppm * 1e-6);
    // Only the place is fitted.
    double sum = 0;
    for (std::size_t i = 0; i < found_lines_.size(); ++i) {
      sum += found_positions_[i] - (period_ - nominal_period_) * found_lines_[i];
    }
    fit.intercept = sum / static_cast<double>(found_lines_.size());
  } else {
    period_ = nominal_period_ + fit.slope;
    ppm = (period_ / nominal_period_ - 1) * 1e6;
  }
  drift_ = LineDrift(nominal_period_);
  drift_.Start(fit.slope, fit.slope_error);
  // The first line after the last phasing line; its pulse would have been at its start.
  // A chart whose first lines begin with a light margin and then dark shows pulses
  // too, but not where the phasing lines put them: those are the chart's.
  const double first_line = fit.last_line + 1;
  const double origin = fit.intercept + first_line * period_ - phasing_pulse_share / 2 * period_;
  // Black and white as the phasing lines show them: a receiver tuned a little off
  // moves both.
  auto median = [](std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  black_ = median(found_black_);
  const double white = median(found_white_);
  if (white - black_ < 0.5 || white - black_ > 1.5) {
    black_ = 0;
    span_ = 1;
  } else {
    span_ = white - black_;
  }
  line_rate_assumed_ = false;
  line_start_from_margin_ = false;
  StartChartLines(origin, ppm);
  phasing_period_ = period_;
  phasing_lead_ = first_line - fit.centre_line;
}

std::uint64_t ChartDecoder::ChartWindow() const {
  const int slowest =
      options_.lines_per_minute > 0 ? options_.lines_per_minute : line_rates_per_minute.front();
  const double period = video_rate_hz_ * line_seconds(slowest);
  return static_cast<std::uint64_t>(chart_check_seconds * video_rate_hz_ + period +
                                    std::ceil(period * LineDrift::widest_ppm * 1e-6) +
                                    2 * rate_step + 2);
}

int ChartDecoder::ChartRate(std::uint64_t from) const {
  // Over a few seconds, the video one line on repeats the line (slightly moved by
  // the clock's error) and stays within black and white: noise, a steady tone and
  // silence do not. Every line rate is tried; a line two or four lines on repeats
  // it too, so the fastest rate nearly as alike as the best is the chart's.
  const std::uint64_t window = ChartWindow();
  if (from < base_ || from + window > end()) return 0;
  const auto length = static_cast<std::size_t>(chart_check_seconds * video_rate_hz_);
  const Spread seen = LevelSpread(static_cast<double>(from), static_cast<double>(from + length));
  // Noise without a carrier swings far beyond; a noisy signal now and then.
  if (seen.wild > 0.2) return 0;
  // Averaged over a few samples and taken at that step: the chart's strokes stay,
  // the discriminator's noise (mostly at the highest frequencies) goes, and the
  // search is short.
  const std::size_t count = static_cast<std::size_t>(window) / rate_step;
  std::vector<float> coarse(count);
  double mean = 0;
  for (std::size_t k = 0; k < count; ++k) {
    float sum = 0;
    for (std::size_t i = 0; i < rate_step; ++i) sum += At(from + k * rate_step + i);
    coarse[k] = sum / static_cast<float>(rate_step);
    mean += coarse[k];
  }
  mean /= static_cast<double>(count);
  for (float& v : coarse) v -= static_cast<float>(mean);
  const std::size_t n = length / rate_step;
  double energy_a = 0;
  for (std::size_t i = 0; i < n; ++i) energy_a += coarse[i] * coarse[i];
  // Plain paper or a steady level is no sign of a chart.
  if (energy_a < 0.003 * static_cast<double>(n)) return 0;
  struct Likeness {
    int rate;
    double value;
  };
  std::vector<Likeness> likeness;
  for (const int rate : line_rates_per_minute) {
    if (options_.lines_per_minute > 0 && rate != options_.lines_per_minute) continue;
    const double lag = video_rate_hz_ * line_seconds(rate) / rate_step;
    const int reach = static_cast<int>(std::ceil(lag * LineDrift::widest_ppm * 1e-6)) + 1;
    double best = 0;
    for (int s = -reach; s <= reach; ++s) {
      const auto shift = static_cast<std::size_t>(std::lround(lag) + s);
      if (shift + n > count) continue;
      double sum = 0, energy_b = 0;
      for (std::size_t i = 0; i < n; ++i) {
        sum += coarse[i] * coarse[i + shift];
        energy_b += coarse[i + shift] * coarse[i + shift];
      }
      if (energy_b > 0) best = std::max(best, sum / std::sqrt(energy_a * energy_b));
    }
    likeness.push_back({rate, best});
  }
  double best = 0;
  for (const Likeness& each : likeness) best = std::max(best, each.value);
  if (best < least_chart_likeness) return 0;
  int fastest = 0;
  for (const Likeness& each : likeness) {
    if (each.value >= multiple_likeness * best) fastest = std::max(fastest, each.rate);
  }
  return fastest;
}

void ChartDecoder::BeginAligning(std::uint64_t from, bool tone_heard, int rate) {
  state_ = State::aligning;
  align_from_ = from;
  align_after_tone_ = tone_heard;
  if (rate == 0 && options_.lines_per_minute == 0) rate = ChartRate(from);
  // A rate given is as much an assumption as the usual one: the signal did not tell.
  line_rate_assumed_ = rate == 0 || options_.lines_per_minute > 0;
  if (rate == 0) {
    rate = options_.lines_per_minute > 0 ? options_.lines_per_minute : default_lines_per_minute;
  }
  lines_per_minute_ = rate;
  nominal_period_ = video_rate_hz_ * line_seconds(lines_per_minute_);
  if (!tone_heard) {
    ioc_ = options_.ioc > 0 ? options_.ioc : default_ioc;
    ioc_assumed_ = true;
  }
  Trim(from);
}

void ChartDecoder::Align() {
  const double from = static_cast<double>(std::max(align_from_, base_));
  // The near search until the far one starts, then both over the same lines.
  drift_ = LineDrift(nominal_period_);
  for (int pass = 0; pass < 2; ++pass) {
    const bool far = drift_.far_running();
    for (double start = from;
         start + drift_.ahead() < static_cast<double>(end()) && drift_.far_running() == far;
         start += nominal_period_) {
      drift_.Add(video_, base_, start);
    }
  }
  if (!drift_.per_line()) {
    // No line like the next: noise or a steady tone after a start tone, no chart.
    state_ = State::idle;
    phasing_start_ = end();
    return;
  }
  double ppm = 0;
  if (options_.ppm) {
    ppm = *options_.ppm;
    period_ = nominal_period_ * (1 + ppm * 1e-6);
  } else {
    period_ = nominal_period_ + *drift_.per_line();
    ppm = (period_ / nominal_period_ - 1) * 1e6;
  }
  line_start_from_margin_ = true;
  black_ = 0;
  span_ = 1;
  // The chart's first line begins as the start tone ends, and the tone is heard
  // to end a little late: a margin just short of a line after it is that first
  // line's, begun before the video kept, and the line is taken from the tone's
  // end rather than lost. The margin then places it with the rest.
  double phase = MarginPhase(align_from_);
  if (align_after_tone_ && phase > 1 - tone_end_lag_lines) phase = 0;
  StartChartLines(from + phase * period_, ppm);
}

double ChartDecoder::LineEnvelope(double start) const {
  const auto first = static_cast<std::uint64_t>(std::ceil(std::max(0.0, start) / envelope_block));
  const auto last = static_cast<std::uint64_t>((start + period_) / envelope_block);
  EnvelopeBlock sum;
  for (std::uint64_t k = std::max(first, envelope_base_); k < last; ++k) {
    if (k - envelope_base_ >= envelope_.size()) break;
    const EnvelopeBlock& b = envelope_[static_cast<std::size_t>(k - envelope_base_)];
    sum.magnitude += b.magnitude;
    sum.power += b.power;
    sum.count += b.count;
  }
  return EnvelopeSpread(std::span(&sum, 1));
}

int ChartDecoder::CarrierGoneLines() const {
  return std::max(
      4, static_cast<int>(std::ceil(carrier_gone_seconds / line_seconds(lines_per_minute_))));
}

double ChartDecoder::MarginPhase(std::uint64_t from) const {
  // The lines folded at the period: their average across the line.
  constexpr int bins = 400;
  std::vector<double> sum(bins, 0.0);
  std::vector<int> count(bins, 0);
  const double first = static_cast<double>(std::max(from, base_));
  for (double start = first; start + period_ < static_cast<double>(end()); start += period_) {
    for (int b = 0; b < bins; ++b) {
      const auto at = static_cast<std::uint64_t>(start + (b + 0.5) * period_ / bins);
      sum[static_cast<std::size_t>(b)] += At(at);
      ++count[static_cast<std::size_t>(b)];
    }
  }
  if (count[0] == 0) return 0;
  std::vector<double> profile(bins);
  for (int b = 0; b < bins; ++b) {
    profile[static_cast<std::size_t>(b)] =
        sum[static_cast<std::size_t>(b)] / count[static_cast<std::size_t>(b)];
  }
  // Featureless: where the audio began.
  return MarginMiddle(profile, 1.0).value_or(0);
}

void ChartDecoder::StartChartLines(double origin, double ppm) {
  chart_origin_ = origin;
  phasing_period_ = period_;
  phasing_lead_ = 0;
  next_start_ = origin;
  width_ = options_.width > 0 ? options_.width : line_pixels(ioc_);
  measuring_ = !options_.ppm;
  unmeasured_.clear();
  heard_tone_.reset();
  chart_lines_ = 0;
  noise_lines_ = 0;
  streamed_placed_ = false;
  released_ = 0;
  pending_.clear();
  state_ = State::chart;
  ChartInfo info;
  info.lines_per_minute = lines_per_minute_;
  info.ioc = ioc_;
  info.ppm = ppm;
  info.ppm_measured = !options_.ppm;
  info.ioc_assumed = ioc_assumed_;
  info.line_rate_assumed = line_rate_assumed_;
  info.line_start_from_margin = line_start_from_margin_;
  info.start_seconds = chart_origin_ / video_rate_hz_ - demodulator_.delay_seconds();
  info.width = width_;
  sink_.ChartStarted(info);
  Trim(static_cast<std::uint64_t>(std::max(0.0, chart_origin_)));
}

void ChartDecoder::MeasureDrift() {
  while (!unmeasured_.empty() &&
         unmeasured_.front() + drift_.ahead() < static_cast<double>(end())) {
    drift_.Add(video_, base_, unmeasured_.front());
    unmeasured_.pop_front();
    if (const auto per_line = drift_.per_line()) period_ = nominal_period_ + *per_line;
  }
}

void ChartDecoder::DecodeLines() {
  while (state_ == State::chart && chart_lines_ < options_.limits.max_lines) {
    const double start = next_start_;
    if (start + period_ + 2 >= static_cast<double>(end())) break;
    pending_.push_back({start, period_, Pixels(start)});
    if (measuring_) unmeasured_.push_back(start);
    next_start_ += period_;
    ++chart_lines_;
    MeasureDrift();
    // Line after line of noise alone: the carrier has gone, and the chart ends
    // where the noise began.
    if (LineEnvelope(start) >= noise_envelope) {
      if (noise_lines_++ == 0) noise_from_ = start;
    } else {
      noise_lines_ = 0;
    }
    if (!heard_tone_ && noise_lines_ >= CarrierGoneLines()) {
      EndChart(static_cast<std::uint64_t>(std::max(0.0, noise_from_)));
      return;
    }
  }
  if (state_ == State::chart && !pending_.empty()) {
    double keep = pending_.back().start + period_ - 2;
    if (!unmeasured_.empty()) keep = std::min(keep, unmeasured_.front() - 2);
    if (heard_tone_) keep = std::min(keep, static_cast<double>(heard_from_));
    Trim(static_cast<std::uint64_t>(std::max(0.0, keep)));
  }
  if (state_ == State::chart && chart_lines_ >= options_.limits.max_lines) {
    PlaceHeldLines();
    ReleaseLines(true);
    ReportEnd();
    state_ = State::idle;
  }
}

void ChartDecoder::ReleaseLines(bool all) {
  if (options_.whole_charts && !all) return;
  if (!options_.whole_charts && line_start_from_margin_ && !streamed_placed_ && !pending_.empty()) {
    if (!all && static_cast<int>(pending_.size()) < streamed_placing_lines) return;
    PlaceStreamedLines();
  }
  // Lines are held back until a stop tone would have been recognised after them,
  // so the ones that turn out to be the stop tone are not delivered.
  const double hold_back_seconds =
      std::max(options_.limits.stop_tone_seconds,
               carrier_gone_seconds + 2 * line_seconds(lines_per_minute_)) +
      0.3;
  const double heard_to =
      static_cast<double>(tones_.samples()) - hold_back_seconds * video_rate_hz_;
  while (!pending_.empty() && (all || pending_.front().start + period_ <= heard_to)) {
    sink_.LineDecoded(pending_.front().grey);
    pending_.pop_front();
    ++released_;
  }
}

void ChartDecoder::PlaceHeldLines() {
  if (options_.whole_charts) PlaceLines();
}

double ChartDecoder::PlaceLines() {
  if (pending_.empty()) return 0;
  // Each line moved to where the final period puts it, counted from the first,
  // by interpolating between its pixels (and its neighbours' beyond its ends);
  // and, when the margin placed the lines, all of them moved to the margin the
  // whole chart shows. The phasing's fit placed its middle line best, so the
  // first line moves too, by the refined period over the lines from there.
  const double first = pending_.front().start + phasing_lead_ * (period_ - phasing_period_);
  const auto lines = static_cast<long>(pending_.size());
  std::vector<double> shifts(pending_.size(), 0.0);
  if (measuring_) {
    for (long k = 0; k < lines; ++k) {
      const PendingLine& line = pending_[static_cast<std::size_t>(k)];
      shifts[static_cast<std::size_t>(k)] =
          (first + static_cast<double>(k) * period_ - line.start) * width_ / line.period;
    }
  }
  auto place = [&](double extra) {
    std::vector<std::vector<std::uint8_t>> placed(pending_.size());
    for (long k = 0; k < lines; ++k) {
      auto pixel = [&](long at) -> double {
        long row = k;
        while (at < 0 && row > 0) {
          at += width_;
          --row;
        }
        while (at >= width_ && row + 1 < lines) {
          at -= width_;
          ++row;
        }
        at = std::clamp<long>(at, 0, width_ - 1);
        return pending_[static_cast<std::size_t>(row)].grey[static_cast<std::size_t>(at)];
      };
      std::vector<std::uint8_t>& out = placed[static_cast<std::size_t>(k)];
      out.resize(static_cast<std::size_t>(width_));
      for (int i = 0; i < width_; ++i) {
        const double x = i + shifts[static_cast<std::size_t>(k)] + extra;
        const double whole = std::floor(x);
        const auto left = static_cast<long>(whole);
        const double level = pixel(left) + (x - whole) * (pixel(left + 1) - pixel(left));
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::lround(level));
      }
    }
    return placed;
  };
  std::vector<std::vector<std::uint8_t>> placed = place(0);
  double margin_moved = 0;
  if (line_start_from_margin_) {
    // The margin is white on every line, where the chart's paper is crossed now
    // and then by a line or lettering: each column's darkest mean over a block
    // of lines tells them apart.
    constexpr long block = 8;
    const auto w = static_cast<std::size_t>(width_);
    std::vector<double> profile(w, lines >= block ? 1e300 : 0.0), sum(w, 0.0);
    for (long k = 0; k < lines; ++k) {
      const auto& line = placed[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < w; ++i) sum[i] += line[i];
      if (lines < block) continue;
      if ((k + 1) % block == 0) {
        for (std::size_t i = 0; i < w; ++i) profile[i] = std::min(profile[i], sum[i] / block);
        std::fill(sum.begin(), sum.end(), 0.0);
      }
    }
    if (lines < block) {
      for (std::size_t i = 0; i < w; ++i) profile[i] = sum[i] / static_cast<double>(lines);
    }
    if (const auto middle = MarginMiddle(profile, 255.0)) {
      const double moved = (*middle > 0.5 ? *middle - 1 : *middle) * width_;
      if (std::abs(moved) >= 0.5) {
        placed = place(moved);
        margin_moved = moved;
      }
    }
  }
  for (long k = 0; k < lines; ++k) {
    pending_[static_cast<std::size_t>(k)].grey = std::move(placed[static_cast<std::size_t>(k)]);
  }
  return margin_moved;
}

void ChartDecoder::PlaceStreamedLines() {
  // A stream without phasing: the first lines wait until enough have come to
  // place them as a whole chart would be (by the clock error and the margin
  // they show together), and the lines after follow on from them.
  const double first = pending_.front().start;
  const auto lines = static_cast<double>(pending_.size());
  const double moved = PlaceLines();
  next_start_ = first + (lines + moved / width_) * period_;
  streamed_placed_ = true;
}

void ChartDecoder::EndChart(std::uint64_t cut_at) {
  // Lines that are mostly tone are not part of the chart.
  while (!pending_.empty() && pending_.back().start + period_ / 2 > static_cast<double>(cut_at)) {
    pending_.pop_back();
  }
  PlaceHeldLines();
  ReleaseLines(true);
  ReportEnd();
  state_ = State::idle;
  phasing_start_ = cut_at;
}

std::vector<std::uint8_t> ChartDecoder::Pixels(double line_start) const {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width_));
  const double step = period_ / width_;
  // Sample k stands for the level from k - 1/2 to k + 1/2, as pulses are placed
  // (at the sample, not half a sample after it).
  const double start = line_start + 0.5;
  // The level integrated from sample `first` up to position x, the samples as steps.
  const auto first = static_cast<std::uint64_t>(std::max(0.0, std::floor(start)));
  double running = 0;
  std::uint64_t summed_to = first;  // running covers [first, summed_to)
  auto integral_to = [&](double x) {
    const auto whole = static_cast<std::uint64_t>(std::floor(x));
    while (summed_to < whole) running += At(summed_to++);
    return running + (x - static_cast<double>(whole)) * At(whole);
  };
  double previous = integral_to(std::max(start, static_cast<double>(first)));
  for (int i = 0; i < width_; ++i) {
    const double x = start + (i + 1) * step;
    const double next = integral_to(x);
    const double level = ((next - previous) / step - black_) / span_;
    previous = next;
    grey[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0, 1.0) * 255));
  }
  return grey;
}

void ChartDecoder::Trim(std::uint64_t keep_from) {
  keep_from = std::min(keep_from, end());
  if (keep_from <= base_) return;
  // Only in large steps, so the buffer is moved rarely.
  const std::uint64_t drop = keep_from - base_;
  if (drop < 65536 && drop * 2 < video_.size()) return;
  video_.erase(video_.begin(), video_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ = keep_from;
  const std::uint64_t blocks =
      std::min<std::uint64_t>(base_ / envelope_block - envelope_base_, envelope_.size());
  envelope_.erase(envelope_.begin(), envelope_.begin() + static_cast<std::ptrdiff_t>(blocks));
  envelope_base_ += blocks;
}

}  // namespace wefax
