/*
 * Builds a DOS 8.3 name from a local path by filtering and shortening the parts on either side of
 * the last dot.
 */
#include "kestra/transfer/send_as_name.hpp"

#include <cctype>

namespace kestra {

namespace {
constexpr std::string_view Punctuation = "!#$%&'()-@^_`{}~";
constexpr std::size_t BaseMax = 8;
constexpr std::size_t ExtensionMax = 3;

// The DOS name characters of part, in upper case, at most max of them.
std::string DosPart(std::string_view part, std::size_t max) {
  std::string kept;
  for (const char c : part) {
    // Counts kept characters, so dropped ones use up no room: "my picture.jpeg" gives
    // "MYPICTUR.JPE".
    if (kept.size() == max) break;
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) continue;
    if (std::isalnum(byte) != 0 || Punctuation.find(c) != std::string_view::npos) {
      kept += static_cast<char>(std::toupper(byte));
    }
  }
  return kept;
}
}  // namespace

std::string ProposedSendAsName(std::string_view file_name) {
  const std::size_t cut = file_name.find_last_of(":/\\");
  const std::string_view name =
      cut == std::string_view::npos ? file_name : file_name.substr(cut + 1);
  const std::size_t dot = name.find_last_of('.');
  const std::string base = DosPart(name.substr(0, dot), BaseMax);
  // Without a dot, or with nothing usable before it, the whole name becomes the base: ".pix" gives
  // "PIX". Earlier dots just drop out, so "a.b.pix" gives "AB.PIX".
  if (base.empty() || dot == std::string_view::npos) return DosPart(name, BaseMax);
  const std::string extension = DosPart(name.substr(dot + 1), ExtensionMax);
  return extension.empty() ? base : base + "." + extension;
}

}  // namespace kestra
