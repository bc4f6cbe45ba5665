/*
 * Lists the entries of one host directory that match a DOS mask and an attribute byte. visit_files
 * does the work: it splits the mask, resolves its directory part through FileSystem and
 * match_name_case, then filters each entry by name, type and attributes before handing it on.
 * find_files is a collecting visitor over it that stops the walk once its limit is reached.
 */
#include "pc/dos/dir_search.hpp"

#include <filesystem>
#include <system_error>

#include "pc/dos/dos_mask.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/dos/name_case.hpp"

namespace pc {

std::string_view mask_directory(std::string_view mask) {
  // The directory part ends at the last separator, or after a drive's colon.
  const auto separator = mask.find_last_of("/\\");
  if (separator != std::string_view::npos) return mask.substr(0, separator + 1);
  if (mask.size() >= 2 && mask[1] == ':') return mask.substr(0, 2);
  return {};
}

void visit_files(const FileSystem& files, std::string_view mask, std::uint8_t attributes,
                 const std::function<bool(const DirEntry&, const std::string&)>& visit) {
  const std::string_view prefix = mask_directory(mask);
  const std::string_view pattern = mask.substr(prefix.size());
  if (pattern.empty()) return;
  // "D:\PICS\" searches D:\PICS, "\" the root, "D:" the drive's current directory.
  std::string directory(prefix);
  // Only a separator that follows a directory name is dropped. "D:\" keeps its own, because "D:"
  // alone would mean the drive's current directory instead of its root.
  if (directory.size() > 1 && (directory.back() == '/' || directory.back() == '\\') &&
      directory[directory.size() - 2] != ':') {
    directory.pop_back();
  }
  // An empty directory part resolves to the current directory of the current drive.
  const auto typed_directory = files.host_path(directory);
  const auto host_directory = typed_directory ? match_name_case(*typed_directory) : std::nullopt;
  if (!host_directory) return;

  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(*host_directory, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!dos_mask_matches(pattern, name)) continue;
    const std::string host = it->path().string();
    const auto shown = host_attributes(host);
    if (!shown) continue;
    constexpr std::uint8_t special = dos_attribute::hidden | dos_attribute::directory;
    // An entry is skipped if it has a hidden or directory bit the caller did not ask for. A
    // directory named .git has 0x12; with attributes 0x10 the hidden bit 0x02 is left over, so it
    // is passed over.
    if ((*shown & special & ~attributes) != 0) continue;
    DirEntry entry{name, 0, *shown};
    if ((*shown & dos_attribute::directory) == 0) {
      const auto size = fs::file_size(it->path(), error);
      // The loop condition tests the same error variable, so without the clear one vanished file
      // would end the whole search.
      if (error) {
        error.clear();
        continue;  // gone since the directory was read
      }
      entry.size = static_cast<std::int64_t>(size);
    }
    if (!visit(entry, host)) return;
  }
}

std::vector<DirEntry> find_files(const FileSystem& files, std::string_view mask,
                                 std::uint8_t attributes, std::size_t max_entries) {
  std::vector<DirEntry> found;
  // The visitor tests the limit only after adding an entry, so a limit of zero has to be caught
  // beforehand.
  if (max_entries == 0) return found;
  visit_files(files, mask, attributes, [&](const DirEntry& entry, const std::string&) {
    found.push_back(entry);
    return found.size() < max_entries;
  });
  return found;
}

}  // namespace pc
