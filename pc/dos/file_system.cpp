/*
 * Maps DOS drive letters and paths onto host directories. The constructor fills two maps with the
 * same keys, a fixed root and a movable current directory for each drive, and the other methods
 * rely on that pairing. host_path resolves names purely as text and keeps them within the drive's
 * root; change_directory builds on it, then checks the real directory before it changes any state.
 */
#include "pc/dos/file_system.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>

#include "pc/dos/name_case.hpp"

namespace pc {

namespace {

namespace fs = std::filesystem;

// Lexically normal, absolute, without a trailing slash (except the root itself).
std::string normal_path(const fs::path& path) {
  // Normalising also folds "." and "..", which inside() needs, since it compares plain text.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool inside(const std::string& root, const std::string& path) {
  if (root == "/") return true;
  // The slash test stops a root of "/media/usb" from claiming "/media/usb2".
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

char upper(char letter) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}

// The drive a name begins with ("D:..."), upper case; 0 when it names none.
char named_drive(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return upper(name[0]);
  }
  return 0;
}

std::string with_slashes(std::string_view name) {
  std::string text(name);
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

FileSystem::FileSystem(std::map<char, std::string> drives) {
  for (const auto& [letter, directory] : drives) {
    const char drive = upper(letter);
    // Entries with an unusable letter or an empty directory are dropped silently.
    if (drive < 'A' || drive > 'Z' || directory.empty()) continue;
    std::error_code error;
    const fs::path absolute = fs::absolute(directory, error);
    if (!error) roots_[drive] = normal_path(absolute);
  }
  // Constructed in place: GCC 12 warns wrongly when a short literal is assigned.
  roots_.try_emplace('C', 1, '/');
  std::error_code error;
  const fs::path working = fs::current_path(error);
  const std::string cwd = error ? std::string() : normal_path(working);
  // Each mapped drive gets a current directory here, which is why host_path can use at() without a
  // check. A drive starts in the working directory if that lies under its root, otherwise at the
  // root.
  for (const auto& [letter, root] : roots_) {
    current_dirs_[letter] = !cwd.empty() && inside(root, cwd) ? cwd : root;
  }
}

bool FileSystem::set_current_drive(char letter) {
  const char drive = upper(letter);
  if (!drive_exists(drive)) return false;
  current_drive_ = drive;
  return true;
}

bool FileSystem::drive_exists(char letter) const {
  return roots_.contains(upper(letter));
}

std::string FileSystem::current_directory(char drive) const {
  const auto found = current_dirs_.find(upper(drive));
  if (found == current_dirs_.end()) return {};
  std::string shown;  // appended, not concatenated: GCC 12 warns wrongly on "x" + string at -O2
  shown.reserve(found->second.size() + 2);
  shown.push_back(found->first);
  shown.push_back(':');
  shown.append(found->second);
  return shown;
}

bool FileSystem::change_directory(std::string_view path) {
  if (path.empty()) return false;
  const char named = named_drive(path);
  // A path without a letter applies to the current drive.
  const char drive = named != 0 ? named : current_drive_;
  const auto typed = host_path(path);
  const auto target = typed ? match_name_case(*typed) : std::nullopt;
  if (!target) return false;
  std::error_code error;
  // Both checks come before the assignments below, so a failure leaves drive and directory as they
  // were.
  if (!fs::is_directory(*target, error) || ::access(target->c_str(), X_OK) != 0) return false;
  current_drive_ = drive;
  current_dirs_[drive] = *target;
  return true;
}

std::optional<std::string> FileSystem::host_path(std::string_view name) const {
  const char named = named_drive(name);
  const char drive = named != 0 ? named : current_drive_;
  if (named != 0) name.remove_prefix(2);
  const auto root = roots_.find(drive);
  if (root == roots_.end()) return std::nullopt;
  const std::string& current = current_dirs_.at(drive);
  const std::string rest = with_slashes(name);
  // A bare "D:" or an empty name means the drive's current directory.
  if (rest.empty()) return current;

  std::string resolved;
  if (rest.front() == '/') {
    // A host path shown by current_directory() is taken as it is; any other
    // absolute path counts from the root of its drive, as on DOS.
    resolved = normal_path(rest);
    if (!inside(root->second, resolved))
      resolved = normal_path(fs::path(root->second) / rest.substr(1));
  } else {
    resolved = normal_path(fs::path(current) / rest);
  }
  if (!inside(root->second, resolved)) return std::nullopt;  // ".." past the drive's root
  return resolved;
}

std::int64_t FileSystem::free_space(char drive) const {
  const auto found = current_dirs_.find(upper(drive));
  if (found == current_dirs_.end()) return -1;
  struct statvfs info {};
  if (::statvfs(found->second.c_str(), &info) != 0) return -1;
  constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
  const std::uint64_t block = info.f_frsize;
  const std::uint64_t blocks = info.f_bavail;
  // Dividing first keeps the product from overflowing 64 bits. With 4096-byte blocks the limit is
  // 524287 blocks; from 524288 on, the result is the clamped maximum.
  if (block != 0 && blocks > largest / block) return static_cast<std::int64_t>(largest);
  return static_cast<std::int64_t>(std::min(largest, blocks * block));
}

}  // namespace pc
