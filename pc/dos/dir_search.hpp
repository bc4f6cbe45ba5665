#pragma once
// Directory search by mask and attribute, as DOS's find-first / find-next give it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class FileSystem;

struct DirEntry {
  std::string name;  // without its directory, whole however long
  std::int64_t size = 0;
  std::uint8_t attributes = 0;  // dos_attribute bits
  bool operator==(const DirEntry&) const = default;
};

// The entries of a directory that match mask ("*.PIX", "D:*.*", "../pix/A?.*"; the
// directory part is relative to the current drive and directory unless it names
// others; letter case in it does not count), in the directory's order. As on DOS, ordinary files
// (read-only ones too) always qualify; hidden ones (a name beginning with a dot) only with the
// hidden bit in attributes, directories only with the directory bit. Stops after max_entries. An
// invalid mask or a directory that cannot be read finds nothing.
std::vector<DirEntry> find_files(const FileSystem& files, std::string_view mask,
                                 std::uint8_t attributes,
                                 std::size_t max_entries = std::numeric_limits<std::size_t>::max());

// The same search, handing each entry with its host path to visit in the
// directory's order until visit returns false; nothing is collected.
void visit_files(const FileSystem& files, std::string_view mask, std::uint8_t attributes,
                 const std::function<bool(const DirEntry&, const std::string&)>& visit);

// The directory part of a mask ("D:\PICS\" of "D:\PICS\*.PIC", "D:" of "D:*.*"),
// empty when it has none: put before a found name, it names the file found.
std::string_view mask_directory(std::string_view mask);

}  // namespace pc
