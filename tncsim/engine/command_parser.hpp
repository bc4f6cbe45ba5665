#pragma once
// Splits a command-mode line into the command and its argument text. Command
// words are matched without regard to case; the usual short forms are known.

#include <string>
#include <string_view>

namespace tncsim {

enum class CommandKind {
  empty,
  converse,
  transparent,
  connect,
  disconnect,
  mycall,
  maxusers,
  wefax,
  echo,
  stations,
  paclen,
  unknown,
};

struct Command {
  CommandKind kind = CommandKind::empty;
  std::string argument;  // the rest of the line, blanks around it removed
};

Command parse_command(std::string_view line);

// "MAXUSERS n" or "MAXUSERS n/m", each 0..26.
struct MaxUsers {
  int first = 10;
  int second = 10;
};
[[nodiscard]] bool parse_maxusers(std::string_view argument, MaxUsers& out);

// A call sign: 1 to 9 of A-Z, 0-9 and '-', upper-cased; false if not one.
[[nodiscard]] bool normalize_call(std::string_view text, std::string& out);

[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);

// A decimal number that is the whole text, from min to max; out is kept on failure.
[[nodiscard]] bool parse_number(std::string_view text, int min, int max, int& out);

}  // namespace tncsim
