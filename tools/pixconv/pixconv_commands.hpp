#pragma once
// The three things pixconv does, each reporting failures on `err` and
// returning the exit code.

#include <optional>
#include <ostream>
#include <string>

#include "picture/colour_reduce.hpp"

namespace pixconv {

struct ToPng {
  std::string input, output;
  std::optional<int> colours;  // 2 or 4; guessed when not given
  bool raw = false;            // native size instead of doubled lines
};

struct FromImage {
  std::string input, output;
  int colours = 2;
  int palette = 0;
  // Byte 8000; when not given, 15 (white lit pixels) in two colours and 0
  // (a black background) in four.
  std::optional<int> background;
  picture::Dither dither = picture::Dither::floyd;
};

struct Info {
  std::string input;
};

int run(const ToPng& command, std::ostream& err);
int run(const FromImage& command, std::ostream& err);
int run(const Info& command, std::ostream& out, std::ostream& err);

}  // namespace pixconv
