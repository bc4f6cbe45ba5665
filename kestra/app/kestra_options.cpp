/*
 * Walks the words the machine options leave over and writes what they ask for into the caller's
 * KestraOptions, stopping at the first word it cannot use and returning the reason as text. Values
 * are written as they are met, so a later word overrides an earlier one, and words before a
 * refused one have already taken effect. The help text is kept beside the parser it describes.
 */
#include "kestra/app/kestra_options.hpp"

#include <optional>
#include <string_view>

namespace kestra {

namespace {

// Matches whole lower-case words: "on" gives true, while "On" or an empty value gives nullopt,
// which the caller turns into an error.
std::optional<bool> yes_or_no(std::string_view value) {
  if (value == "yes" || value == "on" || value == "true" || value == "1") return true;
  if (value == "no" || value == "off" || value == "false" || value == "0") return false;
  return std::nullopt;
}

}  // namespace

std::string TakeKestraOptions(const std::vector<std::string>& words, KestraOptions& options) {
  // Starts at 1 because words[0] is the program name.
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--log") {
      // The next word is taken as the file name whatever it looks like, so "--log --log-time" logs
      // to a file called "--log-time". The ++i keeps the loop from reading it again as an option.
      if (i + 1 >= words.size()) return "--log: needs a file name";
      options.log_path = words[++i];
    } else if (word.starts_with("--log=")) {
      // 6 is the length of "--log=". An empty name is refused here because an empty log_path means
      // no log at all.
      options.log_path = std::string(word.substr(6));
      if (options.log_path.empty()) return "--log: needs a file name";
    } else if (word == "--log-time") {
      options.log_time = true;
    } else if (word.starts_with("--log-time=")) {
      const auto value = yes_or_no(word.substr(11));
      if (!value)
        return "--log-time: expected yes or no, got '" + std::string(word.substr(11)) + "'";
      // An explicit no matters: it can switch off a log-time set by an earlier word.
      options.log_time = *value;
    } else if (word == "--air-charset" || word.starts_with("--air-charset=")) {
      std::string name;
      if (word == "--air-charset") {
        if (i + 1 >= words.size()) return "--air-charset: needs a value";
        name = words[++i];
      } else {
        name = std::string(word.substr(14));
      }
      // Both spellings meet here with the name in hand, so they share one lookup and one error
      // text.
      const auto charset = AirCharsetNamed(name);
      if (!charset) {
        return "--air-charset: unknown character set '" + name + "' (cp437, utf-8 or latin-1)";
      }
      options.air_charset = *charset;
    } else if (word.starts_with("-")) {
      return "unknown option '" + std::string(word) + "'";
    } else {
      return "unexpected argument '" + std::string(word) + "'";
    }
  }
  return {};
}

std::string KestraOptionsHelp() {
  return "Session options:\n"
         "  --log FILE                          append the session to FILE: what the receive\n"
         "                                      window shows and, after \"> \", what is sent\n"
         "  --log-time                          the time of day before each line of the log\n"
         "  --air-charset cp437|utf-8|latin-1   text on the air (default cp437, the bytes as\n"
         "                                      they are): typed characters go out in it and\n"
         "                                      received ones show as the nearest PC glyph;\n"
         "                                      never in transparent mode or a transfer\n"
         "\n"
         "Settings file: $XDG_CONFIG_HOME/kestra/settings, else ~/.config/kestra/settings;\n"
         "lines \"name = value\" for com1 .. com4, flow, display, log, log-time (yes or\n"
         "no) and air-charset, '#' starts a comment. The command line wins over the file.\n"
         "\n"
         "Scrollback: PgUp (or Shift-PgUp; in a terminal also Ctrl-] s PgUp) shows the\n"
         "last 10000 rows of the receive window; PgUp PgDn Up Down Home End move, any\n"
         "other key returns.\n";
}

}  // namespace kestra
