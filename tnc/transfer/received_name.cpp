#include "tnc/transfer/received_name.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "tnc/transfer/station_files.hpp"

namespace tnc::transfer {

namespace {
constexpr std::string_view Punctuation = "!#$%&'()-@^_`{}~";
constexpr std::size_t BaseMax = 8;
constexpr std::size_t ExtensionMax = 3;

bool NameChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && (std::isalnum(byte) != 0 || Punctuation.find(c) != std::string_view::npos);
}

bool AllNameChars(std::string_view part) {
  for (const char c : part) {
    if (!NameChar(c)) return false;
  }
  return true;
}

// DOS opens these devices whatever the extension, so a picture stored under one
// on a DOS station (or on a share it reads) would go to the device.
bool DeviceName(std::string_view base) {
  std::string upper(base);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CLOCK$")
    return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}
}  // namespace

std::string_view PlainNamePart(std::string_view announced) {
  const std::size_t cut = announced.find_last_of(":/\\");
  return cut == std::string_view::npos ? announced : announced.substr(cut + 1);
}

std::string DosCutName(std::string_view plain) {
  const std::size_t dot = plain.find('.');
  std::string cut(plain.substr(0, std::min(dot, BaseMax)));
  if (dot != std::string_view::npos) cut += "." + std::string(plain.substr(dot + 1, ExtensionMax));
  return cut;
}

std::optional<std::string> StorableName(std::string_view announced) {
  const std::string_view name = PlainNamePart(announced);
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || !AllNameChars(base) || !AllNameChars(extension)) return std::nullopt;
  // Longer names are cut to 8 and 3 characters, as DOS stores them; the
  // characters are judged on the whole name, the device and station names on
  // the cut one, which is the name the file would get.
  std::string stored = DosCutName(name);
  if (DeviceName(base.substr(0, BaseMax))) return std::nullopt;
  // A configuration planted here would be read at the next start.
  if (IsStationFile(stored)) return std::nullopt;
  return stored;
}

}  // namespace tnc::transfer
