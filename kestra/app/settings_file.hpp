#pragma once
// The settings file, $XDG_CONFIG_HOME/kestra/settings (~/.config/kestra/settings
// without it): what the station needs on Linux and KESTRA.CNF has no room for.
// Lines "name = value"; '#' starts a comment. Each good line stands for the
// option --name=value (directory for --station-dir), put before the command
// line's own words so those win.

#include <functional>
#include <string>
#include <vector>

namespace kestra {

struct Settings {
  std::vector<std::string> words;     // "--name=value", in the file's order
  std::vector<std::string> problems;  // each naming the file and the line
};

// The names a settings line may give, each with the option it stands for.
struct SettingName {
  const char* name;
  const char* option;
};
inline constexpr SettingName SettingNames[] = {
    {"com1", "com1"},
    {"com2", "com2"},
    {"com3", "com3"},
    {"com4", "com4"},
    {"flow", "flow"},
    {"baud", "baud"},
    {"display", "display"},
    {"log", "log"},
    {"log-time", "log-time"},
    {"air-charset", "air-charset"},
    {"directory", "station-dir"},
};

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string SettingsPath();

// Reads the file (a missing file is no settings and no problem). check returns
// why the options would refuse a word, or an empty text; a refused line is left out.
Settings ReadSettings(const std::string& path,
                      const std::function<std::string(const std::string&)>& check);

}  // namespace kestra
