#pragma once
// kestra's own command-line options, beside the machine's: the session log.

#include <string>
#include <vector>

#include "kestra/terminal/air_charset.hpp"

namespace kestra {

struct KestraOptions {
  std::string log_path;  // empty: no session log
  bool log_time = false;
  AirCharset air_charset = AirCharset::cp437;
};

// Takes --log FILE, --log-time[=yes|no] and --air-charset NAME (each also as
// --option=value) from words (argv[0]
// first, as the machine options leave them). Returns an error naming the first
// word it cannot use, or an empty text.
std::string TakeKestraOptions(const std::vector<std::string>& words, KestraOptions& options);

// Those options, for --help.
std::string KestraOptionsHelp();

}  // namespace kestra
