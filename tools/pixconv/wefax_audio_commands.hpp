#pragma once
// pixconv's WEFAX audio conversions: a recording to grey chart images, and an
// image to a standard transmission.

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "wefax/wefax_signal.hpp"

namespace pixconv {

struct FromWefaxAudio {
  std::string input, output;
  std::optional<double> ppm;  // the clock error to correct; measured when not given
  // Taken where the recording does not tell (no phasing, no start tone); 0: the usual.
  int lines_per_minute = 0;
  int ioc = 0;
  bool progress = false;  // a progress line on `err` (when it is a terminal)
  // Each chart named by its start in UTC (OUT-20261231T2100Z.png) and never written
  // over an existing file; always so for a sound card.
  bool utc_names = false;
  // Asked after every block of audio: true ends the reception as the input's end
  // would (the chart under way is written).
  std::function<bool()> stop;
};

struct ToWefaxAudio {
  std::string input, output;
  int sample_rate_hz = 11025;
  int lines_per_minute = wefax::default_lines_per_minute;
  int ioc = wefax::default_ioc;
  double phasing_seconds = wefax::phasing_seconds;
};

// The name of chart `index` (from 1): OUT itself, then OUT with "-2", "-3", ... before its
// extension.
std::string chart_file_name(const std::string& output, int index);

// OUT with "-YYYYMMDDTHHMMZ" (the minute `start` falls in, UTC) before its extension,
// and "-2", "-3", ... after that for `index` above 1.
std::string utc_chart_file_name(const std::string& output,
                                std::chrono::system_clock::time_point start, int index);

int run(const FromWefaxAudio& command, std::ostream& out, std::ostream& err);
int run(const ToWefaxAudio& command, std::ostream& err);

}  // namespace pixconv
