/*
 * Turns typed text into values an engine can act on: a line becomes a command kind plus its
 * argument text, and an argument becomes a number, a pair of user limits or a call sign. The
 * parsers with an output parameter build the result in a local and assign it once the whole text
 * has passed, so a rejected argument leaves the caller's setting as it was. No state is kept
 * between calls, and case folding covers ASCII letters only.
 */
#include "tncsim/engine/command_parser.hpp"

#include <array>
#include <charconv>
#include <utility>

namespace tncsim {
namespace {

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

constexpr int max_users = 26;

}  // namespace

// from_chars() takes no leading blank or plus sign and the end check refuses trailing text, so "
// 12" and "12x" both fail. A value too big for int fails through the error code.
bool parse_number(std::string_view text, int min, int max, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return false;
  if (value < min || value > max) return false;
  out = value;
  return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// A blank line keeps the default kind, empty; a word not in the table gives unknown. Words must
// match in full, so "CONN" is unknown although "CONNECT" is listed.
Command parse_command(std::string_view line) {
  static constexpr std::array<std::pair<std::string_view, CommandKind>, 18> words{{
      {"CONV", CommandKind::converse},
      {"CONVERSE", CommandKind::converse},
      {"K", CommandKind::converse},
      {"TRANS", CommandKind::transparent},
      {"TRANSPARENT", CommandKind::transparent},
      {"T", CommandKind::transparent},
      {"CONNECT", CommandKind::connect},
      {"C", CommandKind::connect},
      {"DISCONNECT", CommandKind::disconnect},
      {"D", CommandKind::disconnect},
      {"MYCALL", CommandKind::mycall},
      {"MY", CommandKind::mycall},
      {"MAXUSERS", CommandKind::maxusers},
      {"WEFAX", CommandKind::wefax},
      {"ECHO", CommandKind::echo},
      {"STATIONS", CommandKind::stations},
      {"ST", CommandKind::stations},
      {"PACLEN", CommandKind::paclen},
  }};
  line = trim(line);
  Command command;
  if (line.empty()) return command;
  const std::size_t blank = line.find(' ');
  const std::string_view word = line.substr(0, blank);
  if (blank != std::string_view::npos) command.argument = std::string(trim(line.substr(blank)));
  command.kind = CommandKind::unknown;
  for (const auto& [name, kind] : words) {
    if (equal_ignoring_case(word, name)) command.kind = kind;
  }
  return command;
}

bool parse_maxusers(std::string_view argument, MaxUsers& out) {
  argument = trim(argument);
  const std::size_t slash = argument.find('/');
  MaxUsers parsed;
  // One number sets both halves: "5" gives 5/5. The halves are not trimmed, so "5 / 8" fails on
  // the blank after the 5.
  if (slash == std::string_view::npos) {
    if (!parse_number(argument, 0, max_users, parsed.first)) return false;
    parsed.second = parsed.first;
  } else if (!parse_number(argument.substr(0, slash), 0, max_users, parsed.first) ||
             !parse_number(argument.substr(slash + 1), 0, max_users, parsed.second)) {
    return false;
  }
  out = parsed;
  return true;
}

bool normalize_call(std::string_view text, std::string& out) {
  if (text.empty() || text.size() > 9) return false;
  std::string call;
  for (const char c : text) {
    const char u = upper(c);
    if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-')) return false;
    call.push_back(u);
  }
  out = std::move(call);
  return true;
}

}  // namespace tncsim
