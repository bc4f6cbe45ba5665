/*
 * Decodes WEFAX audio into grey PNG charts, and turns an image into a WAV transmission. When
 * receiving, blocks of samples go from an AudioSource into a ChartDecoder, which calls back into
 * ChartFiles as charts start, gain lines and end; ChartFiles collects the pixels and writes a
 * chart when it ends. The receiving loop and ChartFiles share one ProgressLine, which has to be
 * cleared before other output. A chart that cannot be written does not stop reception: its error
 * is kept and reported after decoder.Finish. Sending is a straight chain of reading, greying,
 * scaling, modulating, encoding and writing.
 */
#include "tools/pixconv/wefax_audio_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "image/image_files.hpp"
#include "image/whole_file.hpp"
#include "wefax/audio_source.hpp"
#include "wefax/chart_decoder.hpp"
#include "wefax/grey_image.hpp"
#include "wefax/sound_file.hpp"
#include "wefax/transmission.hpp"

namespace pixconv {

namespace {

constexpr int failed = 1;
constexpr double progress_seconds = 5;
constexpr double live_status_seconds = 1;
// Charts that start in the same minute as one already on disk.
constexpr int most_same_minute = 999;

int report_failure(std::ostream& err, const std::string& error) {
  err << "pixconv: " << error << '\n';
  return failed;
}

// Minutes and seconds with one decimal, the seconds padded to two digits: 125.3 gives "2:05.3".
// Minutes are not carried into hours, so 3725 gives "62:05.0".
std::string clock_time(double seconds) {
  char text[32];
  const int minutes = static_cast<int>(seconds / 60);
  std::snprintf(text, sizeof text, "%d:%04.1f", minutes, seconds - minutes * 60);
  return text;
}

// The encoder is handed only pixels and sizes, so the path is put in front of its error here.
base::Status write_grey_png(const std::string& path, const wefax::GreyImage& grey) {
  const auto png = image::encode_grey_png(grey.pixels, grey.width, grey.height);
  if (!png) return base::fail(path + ": " + png.error());
  return image::write_file_whole(path, *png);
}

// The progress line on `err`, rewritten in place. It is cleared before anything
// else is printed: on a terminal, where both streams share the screen, a report
// would otherwise run on from the end of it.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err) {}
  void Show(const std::string& text) {
    // The carriage return goes back to the first column and the escape sequence erases to the end
    // of the line, so a shorter text leaves no tail of a longer one. With no newline, the flush is
    // what makes it appear at once.
    err_ << '\r' << text << "\033[K" << std::flush;
    shown_ = true;
  }
  void Clear() {
    // Nothing is sent unless a line is showing, so an err on which Show was never called receives
    // no control sequences.
    if (shown_) err_ << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  std::ostream& err_;
  bool shown_ = false;
};

// Each chart is written when it ends, and reported on `out`.
class ChartFiles : public wefax::ChartSink {
 public:
  // This form leaves input_start_ empty, which makes Write number the charts instead of naming
  // them by time.
  ChartFiles(const std::string& output, std::ostream& out, ProgressLine& progress)
      : output_(output), out_(out), progress_(progress) {}
  // Names by start time: `input_start` is when the input's first sample was heard.
  ChartFiles(const std::string& output, std::ostream& out, ProgressLine& progress,
             std::chrono::system_clock::time_point input_start)
      : output_(output), out_(out), progress_(progress), input_start_(input_start) {}

  void ChartStarted(const wefax::ChartInfo& info) override {
    // A copy, because ClockErrorFinal changes it later and the receiving loop reads it through
    // info() while the chart is under way.
    info_ = info;
    image_ = {info.width, 0, {}};
  }
  void LineDecoded(std::span<const std::uint8_t> grey) override {
    // Rows are appended top to bottom. The pixel count matches width times height only if each row
    // has the width announced in ChartStarted.
    image_.pixels.insert(image_.pixels.end(), grey.begin(), grey.end());
    ++image_.height;
  }
  void ClockErrorFinal(double ppm) override { info_.ppm = ppm; }
  void ChartEnded(int lines) override {
    // Counted before the check for lines, so an empty chart uses up a number too: if the first
    // chart has no lines, the second is written as OUT-2.
    ++charts_;
    progress_.Clear();
    char clock[64];
    std::snprintf(clock, sizeof clock, "%+.1f ppm (%s)", info_.ppm,
                  !info_.ppm_measured            ? "as given"
                  : info_.line_start_from_margin ? "measured on the chart"
                                                 : "measured");
    out_ << "Chart " << charts_ << ": " << info_.lines_per_minute << " lines a minute"
         << (info_.line_rate_assumed ? " (assumed)" : "") << ", IOC " << info_.ioc
         << (info_.ioc_assumed ? " (assumed)" : "") << ", clock error " << clock
         << (info_.line_start_from_margin ? ", no phasing: line start at the chart's margin" : "")
         << ", starts at " << clock_time(info_.start_seconds) << ", " << lines << " lines";
    if (lines == 0) {
      out_ << ", nothing written\n";
      return;
    }
    const auto name = Write();
    if (!name) {
      out_ << '\n';
      // Kept rather than printed, so that decoding goes on with the next chart; run reports the
      // list at the end and returns failure.
      errors_.push_back(name.error());
      return;
    }
    // Flushed so that a reader of a pipe or log sees each chart as it is written, which matters
    // when listening goes on for hours.
    out_ << ": " << *name << '\n' << std::flush;
    ++written_;
  }

  int charts() const { return charts_; }
  const wefax::ChartInfo& info() const { return info_; }
  int written() const { return written_; }
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  // The name the chart was written under.
  base::Result<std::string> Write() const {
    std::string name;
    if (!input_start_) {
      name = chart_file_name(output_, charts_);
      if (auto written = write_grey_png(name, image_); !written) return base::fail(written.error());
      return name;
    }
    // Encoded once, ahead of the loop, since the same bytes are offered under each name tried.
    const auto encoded = image::encode_grey_png(image_.pixels, image_.width, image_.height);
    if (!encoded) return base::fail(output_ + ": " + encoded.error());
    const std::vector<std::uint8_t>& png = *encoded;
    // start_seconds counts from the input's first sample, so adding it to the time of that sample
    // gives the chart's start on the clock.
    const auto start =
        *input_start_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(info_.start_seconds));
    // Only EEXIST moves on to the next name; another error would not be cured by a new name and
    // ends the search. The write itself reports that a name is taken, so there is no gap between a
    // check and the creation. Two charts that start at 21:00 get names ending in T2100Z and
    // T2100Z-2.
    for (int index = 1; index <= most_same_minute; ++index) {
      name = utc_chart_file_name(output_, start, index);
      const int failure = image::write_new_file_whole(name, png);
      if (failure == 0) return name;
      if (failure != EEXIST) return base::fail(name + ": " + std::strerror(failure));
    }
    return base::fail(name + ": every name for this minute is taken");
  }

  std::string output_;
  std::ostream& out_;
  ProgressLine& progress_;
  std::optional<std::chrono::system_clock::time_point> input_start_;
  wefax::ChartInfo info_;
  wefax::GreyImage image_;
  int charts_ = 0;
  int written_ = 0;
  std::vector<std::string> errors_;
};

// Luminance of each pixel.
wefax::GreyImage grey_of(const image::RgbImage& picture) {
  wefax::GreyImage grey{picture.width, picture.height, {}};
  grey.pixels.resize(static_cast<std::size_t>(picture.width) *
                     static_cast<std::size_t>(picture.height));
  for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
    const std::uint8_t* rgb = picture.rgb.data() + 3 * i;
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and no result
    // exceeds a byte. Pure red gives (76245 + 500) / 1000 = 76.
    grey.pixels[i] =
        static_cast<std::uint8_t>((299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2] + 500) / 1000);
  }
  return grey;
}

}  // namespace

// Only the last extension is split off: "maps/chart.v1.png" with index 2 becomes
// "maps/chart.v1-2.png". The += on a path appends text without a separator, where / would start a
// new component.
std::string chart_file_name(const std::string& output, int index) {
  if (index <= 1) return output;
  const std::filesystem::path path(output);
  std::filesystem::path name = path.parent_path() / path.stem();
  name += "-" + std::to_string(index);
  name += path.extension();
  return name.string();
}

std::string utc_chart_file_name(const std::string& output,
                                std::chrono::system_clock::time_point start, int index) {
  // Floored to whole seconds first, so that to_time_t has no fraction left to round up into the
  // next minute.
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(start));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y%m%dT%H%MZ", &utc);
  const std::filesystem::path path(output);
  std::filesystem::path name = path.parent_path() / path.stem();
  name += stamp;
  if (index > 1) name += "-" + std::to_string(index);
  name += path.extension();
  return name.string();
}

namespace {

// When the first sample of `input` was heard: now for a sound card; for a
// recording, its modification time (when the recorder stopped writing) less its
// length.
std::chrono::system_clock::time_point input_start(const std::string& input,
                                                  const wefax::AudioSource& sound) {
  const auto now = std::chrono::system_clock::now();
  // A negative frame count marks a live source, which has no length to subtract.
  if (sound.total_frames() < 0) return now;
  struct stat file {};
  // If the file's status cannot be read, the present time stands in for the end of the recording.
  const auto end = ::stat(input.c_str(), &file) != 0
                       ? now
                       : std::chrono::system_clock::from_time_t(file.st_mtim.tv_sec) +
                             std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 std::chrono::nanoseconds(file.st_mtim.tv_nsec));
  // Frames divided by the rate give the length in seconds: 6615000 frames at 11025 Hz are 600 s,
  // so a file last modified at 21:10 began at 21:00.
  return end - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                   std::chrono::duration<double>(static_cast<double>(sound.total_frames()) /
                                                 sound.sample_rate_hz()));
}

}  // namespace

int run(const FromWefaxAudio& command, std::ostream& out, std::ostream& err) {
  const auto opened = wefax::OpenAudioSource(command.input);
  if (!opened) return report_failure(err, opened.error());
  const auto& sound = *opened;
  const double rate = sound->sample_rate_hz();
  const bool live = sound->total_frames() < 0;
  ProgressLine progress(err);
  // A live source takes its start time from the clock here, so this has to stay after the opening
  // and before the first Read; time spent in between would shift the chart names.
  ChartFiles files = command.utc_names || live ? ChartFiles(command.output, out, progress,
                                                            input_start(command.input, *sound))
                                               : ChartFiles(command.output, out, progress);
  wefax::DecoderOptions options;
  options.ppm = command.ppm;
  options.lines_per_minute = command.lines_per_minute;
  options.ioc = command.ioc;
  // The whole file is at hand: each chart is placed by what all its lines show.
  options.whole_charts = true;
  // The decoder reports to files, and may do so as late as Finish, so files is declared before it
  // and outlives it.
  wefax::ChartDecoder decoder(rate, options, files);
  // The block size also sets how often stop is asked: a full block at 11025 Hz is about 0.74 s of
  // sound.
  std::vector<float> samples(8192);
  std::int64_t read = 0;
  const std::int64_t total = sound->total_frames();
  // Shown after every few seconds of the recording.
  const auto progress_every =
      static_cast<std::int64_t>((live ? live_status_seconds : progress_seconds) * rate);
  std::int64_t shown_at = 0;
  bool stopped = false;
  // A read of 0 ends the loop whatever the cause; error() and stop tell the causes apart
  // afterwards.
  while (const std::size_t n = sound->Read(samples)) {
    // Only the first n samples are new; after a short read the rest of the buffer still holds the
    // block before.
    decoder.Push(std::span(samples).first(n));
    read += static_cast<std::int64_t>(n);
    // Asked after the push, so the block just read is still decoded. An empty std::function would
    // throw when called, hence the first test.
    if (command.stop && command.stop()) {
      stopped = true;
      break;
    }
    if (!command.progress || read - shown_at < progress_every) continue;
    shown_at = read;
    if (live) {
      if (decoder.in_chart()) {
        char clock[32];
        std::snprintf(clock, sizeof clock, "%+.1f", decoder.clock_error_ppm());
        const std::string chart_figures =
            std::to_string(files.info().lines_per_minute) + " lines a minute, IOC " +
            std::to_string(files.info().ioc) + ", clock error " + clock + " ppm";
        progress.Show("Receiving chart " + std::to_string(files.charts() + 1) + ": line " +
                      std::to_string(decoder.chart_lines()) + ", " + chart_figures);
      } else {
        progress.Show("Listening (" + std::to_string(files.written()) + " charts written)");
      }
    } else if (decoder.in_chart()) {
      // The rest of the recording, less a standard stop tone and black, bounds how
      // many lines remain.
      const double tail = (wefax::stop_tone_seconds + wefax::stop_black_seconds) * rate;
      // Held at zero near the end, where less than the tail remains, so that the expected count
      // does not fall below the lines already decoded.
      const double rest = std::max(0.0, static_cast<double>(total - read) - tail);
      // Lines so far plus those the remaining sound has room for: if a line takes 5512.5 samples,
      // 551250 samples left add 100 lines.
      const int expected = decoder.chart_lines() +
                           static_cast<int>(std::lround(rest / decoder.line_audio_samples()));
      progress.Show("Chart " + std::to_string(files.charts() + 1) + ": " +
                    std::to_string(decoder.chart_lines()) + " of " +
                    std::to_string(std::min(expected, wefax::max_chart_lines)) + " lines decoded");
    } else {
      // The test on total keeps a recording that states no frames from causing a division by zero.
      progress.Show("Looking for a start tone: " +
                    std::to_string(total > 0 ? 100 * read / total : 0) + " % of the recording");
    }
  }
  // A signal may also cut a read short.
  if (command.stop && command.stop()) stopped = true;
  // Finish may end a chart and report it.
  progress.Clear();
  // Has to run before the errors and counts in files are looked at, since the last chart may be
  // written only here. It also runs after a stop or a read error, so what was received up to then
  // is kept.
  decoder.Finish();
  // After a requested stop the source's error is passed over, as the interrupted read may be what
  // caused it.
  if (!stopped && !sound->error().empty()) {
    return report_failure(err, live ? sound->error() : command.input + ": " + sound->error());
  }
  // Each failed chart gets its own line, but one is enough for a failing exit code, even if other
  // charts were written.
  for (const std::string& failure : files.errors()) report_failure(err, failure);
  if (!files.errors().empty()) return failed;
  // Listening until told to stop is how reception ends, charts or not.
  if (files.written() == 0 && !stopped) {
    return report_failure(
        err, command.input + ": no chart found (no start tone, phasing lines or lines of a chart)");
  }
  return 0;
}

int run(const ToWefaxAudio& command, std::ostream& err) {
  const auto source = image::read_image_file(command.input);
  if (!source) return report_failure(err, source.error());
  const wefax::GreyImage grey = grey_of(*source);
  // Full resolution across; the height keeps the picture's proportions.
  const int width = wefax::line_pixels(command.ioc);
  // The height follows the scaling of the width: an 800 x 600 image at a width of 1800 becomes
  // 1350 lines. The clamp gives a very flat image at least one line and squeezes a very tall one
  // into the longest chart allowed, while max(1, ...) avoids dividing by a zero width.
  const int height = std::clamp(static_cast<int>(std::lround(static_cast<double>(grey.height) *
                                                             width / std::max(1, grey.width))),
                                1, wefax::max_chart_lines);
  wefax::TransmissionOptions options;
  // The same rate must go to EncodeWav below; a header with a different one would change both the
  // tones and the line rate on playback.
  options.sample_rate_hz = command.sample_rate_hz;
  options.lines_per_minute = command.lines_per_minute;
  options.ioc = command.ioc;
  options.phasing_seconds = command.phasing_seconds;
  const std::vector<float> audio =
      wefax::ModulateTransmission(wefax::ScaleGrey(grey, width, height), options);
  const auto wav = wefax::EncodeWav(audio, command.sample_rate_hz);
  if (!wav) return report_failure(err, command.output + ": " + wav.error());
  if (const auto written = image::write_file_whole(command.output, *wav); !written)
    return report_failure(err, written.error());
  return 0;
}

}  // namespace pixconv
