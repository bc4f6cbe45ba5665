#include "pc/dos/dir_search.hpp"

#include <filesystem>
#include <system_error>

#include "pc/dos/dos_mask.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/dos/name_case.hpp"

namespace pc {

std::vector<DirEntry> find_files(const FileSystem& files, std::string_view mask,
                                 std::uint8_t attributes, std::size_t max_entries) {
  std::vector<DirEntry> found;
  // The directory part ends at the last separator, or after a drive's colon.
  const auto separator = mask.find_last_of("/\\");
  std::size_t pattern_start = 0;
  std::string directory;
  if (separator != std::string_view::npos) {
    pattern_start = separator + 1;
    directory = std::string(
        mask.substr(0, separator == 0 || mask[separator - 1] == ':' ? separator + 1 : separator));
  } else if (mask.size() >= 2 && mask[1] == ':') {
    pattern_start = 2;
    directory = std::string(mask.substr(0, 2));
  }
  const std::string_view pattern = mask.substr(pattern_start);
  if (pattern.empty()) return found;
  const auto typed_directory = files.host_path(directory);
  const auto host_directory = typed_directory ? match_name_case(*typed_directory) : std::nullopt;
  if (!host_directory) return found;

  namespace fs = std::filesystem;
  std::error_code error;
  for (fs::directory_iterator it(*host_directory, error), end;
       !error && it != end && found.size() < max_entries; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!dos_mask_matches(pattern, name)) continue;
    const auto shown = host_attributes(it->path().string());
    if (!shown) continue;
    constexpr std::uint8_t special = dos_attribute::hidden | dos_attribute::directory;
    if ((*shown & special & ~attributes) != 0) continue;
    DirEntry entry{name, 0, *shown};
    if ((*shown & dos_attribute::directory) == 0) {
      const auto size = fs::file_size(it->path(), error);
      if (error) {
        error.clear();
        continue;  // gone since the directory was read
      }
      entry.size = static_cast<std::int64_t>(size);
    }
    found.push_back(std::move(entry));
  }
  return found;
}

}  // namespace pc
