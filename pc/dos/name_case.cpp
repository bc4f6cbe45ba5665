/*
 * Finds the real spelling of a host path, searching a directory only for a part that does not
 * exist as written. The path is rebuilt from the root with corrected parts, so each later lookup
 * already runs in the right directory.
 */
#include "pc/dos/name_case.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "pc/dos/dos_mask.hpp"

namespace pc {

namespace {

// The one entry of directory named part ignoring case; nullopt for none or several.
std::optional<std::string> unique_entry(const std::string& directory, std::string_view part) {
  namespace fs = std::filesystem;
  std::optional<std::string> match;
  std::error_code error;
  // The error_code overloads keep an unreadable directory from throwing; it simply gives no match.
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!dos_names_equal(name, part)) continue;
    if (match) return std::nullopt;  // the name says not which
    match = std::move(name);
  }
  return match;
}

}  // namespace

std::optional<std::string> match_name_case(const std::string& host_path, bool last_may_be_missing) {
  struct stat info {};
  // lstat rather than stat, so a symbolic link counts as existing even when its target does not.
  if (::lstat(host_path.c_str(), &info) == 0) return host_path;  // the usual case
  if (host_path.empty() || host_path.front() != '/') return std::nullopt;

  std::string resolved;
  std::size_t start = 1;
  while (start <= host_path.size()) {
    std::size_t end = host_path.find('/', start);
    if (end == std::string::npos) end = host_path.size();
    const std::string_view part = std::string_view(host_path).substr(start, end - start);
    const bool last = end == host_path.size();
    start = end + 1;
    if (part.empty()) continue;
    // Taken before the part is appended, since the search needs the parent.
    const std::string directory = resolved.empty() ? std::string(1, '/') : resolved;
    resolved.push_back('/');
    const std::size_t part_at = resolved.size();
    resolved.append(part);
    if (::lstat(resolved.c_str(), &info) == 0) continue;
    auto entry = unique_entry(directory, part);
    if (!entry) {
      if (last && last_may_be_missing) return resolved;
      return std::nullopt;
    }
    // Only the text from part_at on changes: with an entry README.TXT, /data/readme.txt becomes
    // /data/README.TXT.
    resolved.replace(part_at, std::string::npos, *entry);
  }
  return resolved.empty() ? std::string(1, '/') : resolved;
}

}  // namespace pc
