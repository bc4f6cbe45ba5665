/*
 * Resolves a leading home shorthand, creates the directory and makes it the process's working
 * directory, so relative names used afterwards are taken from there.
 */
#include "kestra/app/station_directory.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestra {

std::string ExpandHome(const std::string& path) {
  // Forms such as ~other/x are left as they are.
  if (path != "~" && !path.starts_with("~/")) return path;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return path;
  return std::string(home) + path.substr(1);
}

base::Result<std::string> EnterStationDirectory(const std::string& dir) {
  const std::string path = ExpandHome(dir);
  std::error_code error;
  // An existing directory is no error here.
  std::filesystem::create_directories(path, error);
  if (error) return base::fail("station directory " + path + ": " + error.message());
  if (::chdir(path.c_str()) != 0) {
    return base::fail("station directory " + path + ": " + std::strerror(errno));
  }
  return path;
}

}  // namespace kestra
