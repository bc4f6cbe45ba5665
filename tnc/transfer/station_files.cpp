/*
 * Builds the numbered names for temporary files and recognises them again, along with the
 * configuration file's name, whatever the letter case.
 */
#include "tnc/transfer/station_files.hpp"

#include <cctype>
#include <cstdio>

namespace tnc::transfer {

namespace {
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
}  // namespace

std::string TemporaryName(int number) {
  char name[16];
  // The remainder brings 10000 back to 0000, so a number from 0 up always gives the twelve
  // characters IsTemporaryName looks for.
  std::snprintf(name, sizeof name, "~KRX%04d.TMP", number % TemporaryNames);
  return name;
}

bool IsTemporaryName(std::string_view name) {
  // The length goes first because substr(8) throws on a name shorter than 8.
  if (name.size() != 12 || !SameLetters(name.substr(0, 4), "~KRX") ||
      !SameLetters(name.substr(8), ".TMP"))
    return false;
  for (const char c : name.substr(4, 4)) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

bool IsStationFile(std::string_view name) {
  return SameLetters(name, ConfigFileName) || IsTemporaryName(name);
}

}  // namespace tnc::transfer
