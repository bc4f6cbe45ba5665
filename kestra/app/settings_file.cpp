#include "kestra/app/settings_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace kestra {

namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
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
  std::ifstream in(path);
  if (!in) {
    if (errno != ENOENT) settings.problems.push_back(path + ": " + std::strerror(errno));
    return settings;
  }
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    const std::string where = path + " line " + std::to_string(number) + ": ";
    std::string_view line = text;
    if (const auto hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    line = trimmed(line);
    if (line.empty()) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      settings.problems.push_back(where + "expected name = value, got '" + std::string(line) + "'");
      continue;
    }
    const std::string name(trimmed(line.substr(0, equals)));
    const std::string value(trimmed(line.substr(equals + 1)));
    if (std::find(std::begin(SettingNames), std::end(SettingNames), name) ==
        std::end(SettingNames)) {
      settings.problems.push_back(where + "unknown setting '" + name + "'");
      continue;
    }
    std::string word = "--" + name + "=" + value;
    if (const std::string error = check(word); !error.empty()) {
      settings.problems.push_back(where + error);
      continue;
    }
    settings.words.push_back(std::move(word));
  }
  return settings;
}

}  // namespace kestra
