/*
 * Scans the status text Linux keeps for the running process, line by line, for its umask.
 */
#include "image/new_file_mode.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace image {

mode_t new_file_mode() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value is octal after a tab, which strtoul skips: 0027 gives 0640.
      return static_cast<mode_t>(0666 & ~std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 0644;
}

}  // namespace image
