/*
 * Derives a DOS attribute byte from a host file's type, permissions and name.
 */
#include "pc/dos/file_attributes.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace pc {

std::optional<std::uint8_t> host_attributes(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link shows the type and permissions of its target but is
  // hidden or not by its own name.
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  std::uint8_t attributes = 0;
  if (S_ISREG(info.st_mode)) {
    attributes = dos_attribute::archive;
  } else if (S_ISDIR(info.st_mode)) {
    attributes = dos_attribute::directory;
  } else {
    return std::nullopt;
  }
  // The bits alone decide for root, whom access() lets write anything.
  constexpr mode_t write_bits = S_IWUSR | S_IWGRP | S_IWOTH;
  if ((info.st_mode & write_bits) == 0 || ::access(path.c_str(), W_OK) != 0) {
    attributes |= dos_attribute::read_only;
  }
  const auto slash = path.find_last_of('/');
  const std::size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  // The size test covers a path that ends in a slash, which leaves no last component to look at.
  if (leaf < path.size() && path[leaf] == '.') attributes |= dos_attribute::hidden;
  return attributes;
}

}  // namespace pc
