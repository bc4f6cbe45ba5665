/*
 * Finds a storable name for a YAPP file in two tries: the plain name goes to StorableName
 * unchanged, and only if refused is it rebuilt from the characters Kept lets through.
 */
#include "tnc/transfer/yapp_name.hpp"

#include <cctype>

#include "tnc/transfer/received_name.hpp"

namespace tnc::transfer {

namespace {
constexpr std::string_view Punctuation = "!#$%&'()-@^_`{}~";

// The characters of part a DOS name can hold, at most max of them.
std::string Kept(std::string_view part, std::size_t max) {
  std::string kept;
  for (const char c : part) {
    if (kept.size() >= max) break;
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      kept.push_back('_');
    } else if (byte < 0x80 &&
               (std::isalnum(byte) != 0 || Punctuation.find(c) != std::string_view::npos)) {
      kept.push_back(c);
    }
  }
  return kept;
}
}  // namespace

std::optional<std::string> YappStorableName(std::string_view announced) {
  const std::string_view plain = PlainNamePart(announced);
  if (auto as_it_stands = StorableName(plain)) return as_it_stands;
  // StorableName splits at the first dot and refuses "a.b.txt"; split at the last one, with Kept
  // dropping the inner dot, it becomes "ab.txt".
  const std::size_t dot = plain.rfind('.');
  const std::string base = Kept(plain.substr(0, dot), 8);
  const std::string extension =
      dot == std::string_view::npos ? std::string{} : Kept(plain.substr(dot + 1), 3);
  if (base.empty()) return std::nullopt;
  // Dropping characters can produce a device name, as "CO+N" becomes "CON", so the result is
  // judged again.
  return StorableName(extension.empty() ? base : base + "." + extension);
}

}  // namespace tnc::transfer
