#pragma once
// The station directory: where kestra keeps KESTRA.CNF, the pictures it
// receives and saves, and screenshots. A terminal start works in the current
// directory; --station-dir DIR (the desktop entry gives ~/Kestra) or the
// setting "directory = DIR" moves the station there.

#include <string>

#include "base/result.hpp"

namespace kestra {

// A leading "~" or "~/" as $HOME: a desktop entry's Exec line and the settings
// file pass it as it is, where a shell would have expanded it.
std::string ExpandHome(const std::string& path);

// Makes DIR (with its parents) when it is missing and changes into it.
base::Result<std::string> EnterStationDirectory(const std::string& dir);

}  // namespace kestra
