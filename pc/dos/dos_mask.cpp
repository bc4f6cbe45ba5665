/*
 * Compares file names with DOS masks by splitting both at the last dot and matching the two halves
 * separately, ignoring case.
 */
#include "pc/dos/dos_mask.hpp"

#include <cctype>
#include <utility>

namespace pc {

namespace {

char upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::pair<std::string_view, std::string_view> split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A leading dot starts no extension: ".profile" is all name, while "a.tar.gz" splits into
  // "a.tar" and "gz".
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool part_matches(std::string_view mask, std::string_view part) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    // Whatever follows the star in this part of the mask is ignored, so "A*B" matches "AXC".
    if (mask[i] == '*') return true;
    if (mask[i] == '?') continue;  // any character, or the blank padding past the end
    if (i >= part.size() || upper(part[i]) != upper(mask[i])) return false;
  }
  // Without a star the part may not outrun the mask: "FOO" does not match "FOOD".
  return part.size() <= mask.size();
}

}  // namespace

bool dos_mask_matches(std::string_view mask, std::string_view name) {
  const auto [mask_name, mask_extension] = split_extension(mask);
  const auto [name_name, name_extension] = split_extension(name);
  return part_matches(mask_name, name_name) && part_matches(mask_extension, name_extension);
}

bool dos_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace pc
