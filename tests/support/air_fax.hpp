#pragma once
// A second weather-fax transmitter and an HF channel, for judging the receiver
// against signals it did not make. Written from the public signal description
// alone and sharing nothing with wefax/: frequency modulation between 1500 Hz
// (black) and 2300 Hz (white); a start tone alternating black and white at
// 300 Hz (IOC 576) or 675 Hz (IOC 288); phasing lines, black but for a white
// pulse over the first 5 % of each line; the chart's lines; a stop tone
// alternating at 450 Hz; then black. The channel adds white noise (SNR in
// 3 kHz), static crashes, steady carriers, mistuning, slow fades and a
// receiver's sample-clock error, and can join the broadcast late or lose the
// carrier before the stop tone. A plain discriminator that is told the exact
// line timing gives the reference the receiver is measured against.

#include <cstdint>
#include <vector>

namespace air_fax {

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> grey;  // row by row, 0 black to 255 white
  std::uint8_t at(int x, int y) const {
    return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)];
  }
};

// A weather chart's look: paper, a grid, isobars, lettering, a grey wedge, a
// dark land mass, white margins at the line's ends; `black_rows` black rows
// first when asked.
Picture WeatherChart(int width, int height, int black_rows = 0);

struct Carrier {
  double hz = 0;
  double db = 0;  // against the fax signal's power
};

struct Broadcast {
  double rate_hz = 11025;
  int lines_per_minute = 120;
  int ioc = 576;
  double start_tone_s = 5;
  double phasing_s = 30;
  bool stop_tone = true;  // false: the carrier goes after the last line
  double stop_tone_s = 5;
  double black_s = 10;
  double before_s = 3;  // no fax carrier (noise only) before and after
  double after_s = 3;
};

struct Channel {
  double snr_db = 200;  // fax power over noise power in 3 kHz
  double ppm = 0;       // the receiver's sample clock runs this much fast
  double offset_hz = 0;
  std::vector<Carrier> carriers;
  double crashes_per_s = 0;
  double crash_db = 30;  // a crash's peak power over the fax's
  double fade_db = 0;    // depth of a slow fade
  double fade_period_s = 20;
  double join_s = 0;  // the recording begins this far into the broadcast
  std::uint32_t seed = 1;
};

struct Reception {
  std::vector<float> audio;
  double rate_hz = 0;
  double line_samples = 0;  // a chart line in received samples
  double first_row_at = 0;  // received sample where chart row `first_row` begins
  int first_row = 0;        // the first chart row received whole
  double chart_end_at = 0;  // received sample after the chart's last line
};

Reception Receive(const Picture& picture, const Broadcast& broadcast, const Channel& channel);

// What a plain FM discriminator (a filter 500 Hz either side of the fax band)
// gives when told where every line begins: rows of `width` grey levels from
// chart row `first_row` on.
std::vector<std::vector<std::uint8_t>> ReferenceLines(const Reception& reception, int width);

// Measures of a decoded chart against the picture, both taken to 640 pixels
// and to one bit at half brightness.
struct Score {
  double agreeing = 0;  // share of 1-bit pixels, rows matched as decoded
  double slant = 0;     // pixels of horizontal drift over 800 lines, fitted
  double shift = 0;     // mean horizontal offset, pixels at 640
  int row_offset = 0;   // decoded rows before the first whole one
  int lines = 0;        // decoded
  int expected = 0;
};
Score Judge(const Picture& picture, int first_row,
            const std::vector<std::vector<std::uint8_t>>& decoded);

}  // namespace air_fax
