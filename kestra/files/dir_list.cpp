#include "kestra/files/dir_list.hpp"

#include <algorithm>

namespace kestra {

bool NameBelow(std::string_view a, std::string_view b) {
  // By code, not by the signed chars of the host: names may hold bytes above 7Fh.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

void SortDirList(DirListSlots& list, int first, int last) {
  if (first < 0 || last >= static_cast<int>(list.size()) || first >= last) return;
  // Names in one directory are distinct, so any sort gives the one order.
  std::sort(list.begin() + first, list.begin() + last + 1,
            [](const DirEntry& a, const DirEntry& b) { return NameBelow(a.name, b.name); });
}

std::string ListedName(std::string_view name) {
  if (name.size() <= ListedNameColumns) return std::string(name);
  std::string shown(name.substr(0, ListedNameColumns - 1));
  shown.push_back('~');
  return shown;
}

}  // namespace kestra
