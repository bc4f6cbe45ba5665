/*
 * Turns the settings file into option words that main puts before the command line's own.
 * ReadSettings loads the text, takes it line by line, maps each name through SettingNames and has
 * the caller's check try the resulting word. A line that fails at any step becomes a problem text
 * with its line number, and reading goes on, so one bad line does not cost the others.
 */
#include "kestra/app/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kestra {

namespace {

std::string_view trimmed(std::string_view text) {
  // Carriage return is in the set so that lines ending in CR LF leave no stray character on the
  // value.
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The whole file, or the errno of what failed. Plain reads, not a stream: this
// runs at every start, and a stream's first use sets up the C++ locale, which
// the station otherwise never needs.
int read_text(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[4096];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      // An interrupted read (EINTR) is simply tried again; any other error ends the loop and is
      // returned.
      error = errno;
      break;
    }
  }
  ::close(fd);
  return error;
}

}  // namespace

std::string SettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // The XDG rule: a relative or empty value counts as unset.
  if (config != nullptr && config[0] == '/') return std::string(config) + "/kestra/settings";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kestra/settings";
  return {};
}

Settings ReadSettings(const std::string& path,
                      const std::function<std::string(const std::string&)>& check) {
  Settings settings;
  if (path.empty()) return settings;
  std::string text;
  if (const int error = read_text(path, text); error != 0) {
    // A file that exists but cannot be read is a problem; text read before the error is not used.
    if (error != ENOENT) settings.problems.push_back(path + ": " + std::strerror(error));
    return settings;
  }
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    // The last line may lack a newline: in "a=1\nb=2" the second search finds nothing, end becomes
    // the size 7, and start 8 ends the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = std::string_view(text).substr(start, end - start);
    start = end + 1;
    ++number;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    // The cut is made at the first '#' anywhere, so a value cannot contain one.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trimmed(line);
    if (line.empty()) continue;
    // Only the first '=' separates, so a value may hold more of them.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      settings.problems.push_back(where + "expected name = value, got '" + std::string(line) + "'");
      continue;
    }
    const std::string name(trimmed(line.substr(0, equals)));
    const std::string value(trimmed(line.substr(equals + 1)));
    const auto known = std::find_if(std::begin(SettingNames), std::end(SettingNames),
                                    [&name](const SettingName& s) { return name == s.name; });
    if (known == std::end(SettingNames)) {
      settings.problems.push_back(where + "unknown setting '" + name + "'");
      continue;
    }
    // One word with '=', so a value with spaces stays whole: directory = ~/My Station gives
    // --station-dir=~/My Station.
    std::string word = std::string("--") + known->option + "=" + value;
    if (const std::string error = check(word); !error.empty()) {
      settings.problems.push_back(where + error);
      continue;
    }
    settings.words.push_back(std::move(word));
  }
  return settings;
}

}  // namespace kestra
