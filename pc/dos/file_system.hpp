#pragma once
// Drives and directories as DOS shows them. Drive letters map to host directories
// (--drive D=/media/usb); by default drive C is the root of the file system and is
// current, and its current directory is the process's working directory. Paths are
// shown as the drive letter, a colon and the host path ("C:/home/op/pix").

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

class FileSystem {
 public:
  // drives: letter (upper case) to host directory. C is added as "/" when absent.
  explicit FileSystem(std::map<char, std::string> drives = {});

  char current_drive() const { return current_drive_; }
  // False (and nothing changes) for a letter with no mapping.
  [[nodiscard]] bool set_current_drive(char letter);
  [[nodiscard]] bool drive_exists(char letter) const;

  // "C:/home/op": the drive letter, a colon and the host path of its current directory;
  // empty for a drive with no mapping.
  std::string current_directory(char drive) const;
  std::string current_directory() const { return current_directory(current_drive_); }
  // Accepts "D:", "D:/path", an absolute or a relative path; a drive letter also makes
  // that drive current; letter case does not count where the host's names differ only
  // in it. False (and nothing changes) when it is no directory we may enter.
  [[nodiscard]] bool change_directory(std::string_view path);

  // The host path a DOS-style name refers to (relative names against the current
  // directory of their drive; "\" and "/" both separate). An absolute path inside
  // the drive's directory is taken as it is (so a path shown by current_directory()
  // works), any other counts from the drive's directory. nullopt for an unmapped
  // drive or a path that climbs above the drive's directory.
  std::optional<std::string> host_path(std::string_view name) const;

  // Free bytes on the drive, clamped to the largest signed 32-bit number; -1 if unknown.
  std::int64_t free_space(char drive) const;

 private:
  std::map<char, std::string> roots_;         // letter -> host root
  std::map<char, std::string> current_dirs_;  // letter -> host path of its current directory
  char current_drive_ = 'C';
};

}  // namespace pc
