#pragma once
// The listing of one directory: at most 100 files, sorted by name in code order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestra {

struct DirEntry {
  std::string name;  // whole, however long: a name cut to fit could name another file
  std::int32_t size = 0;
};

inline constexpr int DirListEntries = 100;
// The entries, then an empty name as the end marker.
using DirListSlots = std::array<DirEntry, DirListEntries + 1>;

// Sorts slots first to last in place by name, comparing character codes (a name
// that begins another sorts first, so A.PIX comes before AB.PIX).
void SortDirList(DirListSlots& list, int first, int last);
[[nodiscard]] bool NameBelow(std::string_view a, std::string_view b);

// Columns a name takes in the listing.
inline constexpr std::size_t ListedNameColumns = 12;
// The name as the listing shows it: whole when it fits, else its start and a '~'.
std::string ListedName(std::string_view name);

}  // namespace kestra
