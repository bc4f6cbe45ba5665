#include "image/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/new_file_mode.hpp"

namespace image {

namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Writes bytes to a temporary file beside path and puts it in place: renamed
// over the target, or (keep_existing) linked to it, so an existing file stays.
// 0, or the errno of the step that failed.
int write_whole(const std::string& path, std::span<const std::uint8_t> bytes, bool keep_existing) {
  // Through a symbolic link the file it names is replaced, not the link.
  std::error_code ec;
  std::filesystem::path target(path);
  if (!keep_existing && std::filesystem::is_symlink(target, ec)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target, ec);
    if (!ec) target = resolved;
  }
  std::filesystem::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  const std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> temp_name(pattern.begin(), pattern.end());
  temp_name.push_back('\0');

  const int fd = ::mkstemp(temp_name.data());
  if (fd < 0) return errno;
  struct stat existing {};
  const mode_t mode =
      ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode();
  bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  int saved_errno = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok) {
    const int placed = keep_existing ? ::link(temp_name.data(), target.c_str())
                                     : ::rename(temp_name.data(), target.c_str());
    if (placed != 0) {
      ok = false;
      saved_errno = errno;
    }
  }
  if (!ok || keep_existing) ::unlink(temp_name.data());
  return ok ? 0 : saved_errno;
}

// Writes into what is already there: a device or a FIFO cannot be replaced by a
// file without breaking whatever else uses it.
int write_into(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  const bool ok = write_all(fd, bytes);
  const int saved_errno = errno;
  ::close(fd);
  return ok ? 0 : saved_errno;
}

bool is_special_file(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

std::string mebibytes(std::size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

}  // namespace

base::Status write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes) {
  if (path == "-") {
    if (write_all(STDOUT_FILENO, bytes)) return {};
    return base::fail(std::string("standard output: ") + std::strerror(errno));
  }
  const int failed =
      is_special_file(path) ? write_into(path, bytes) : write_whole(path, bytes, false);
  if (failed != 0) return base::fail(path + ": " + std::strerror(failed));
  return {};
}

base::Status write_regular_file_whole(const std::string& path,
                                      std::span<const std::uint8_t> bytes) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) return base::fail(path + ": not a file");
  } else if (errno != ENOENT) {
    // A loop of links, or a folder on the way that cannot be searched.
    return base::fail(path + ": " + std::strerror(errno));
  }
  const int failed = write_whole(path, bytes, false);
  if (failed != 0) return base::fail(path + ": " + std::strerror(failed));
  return {};
}

int write_new_file_whole(const std::string& path, std::span<const std::uint8_t> bytes) {
  return write_whole(path, bytes, true);
}

base::Result<std::ifstream> open_input_file(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return base::fail(path + ": is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::fail(path + ": " + std::strerror(errno));
  return in;
}

base::Result<std::vector<std::uint8_t>> read_file_whole(const std::string& path,
                                                        std::size_t limit_bytes) {
  const std::string too_large = path + ": larger than " + mebibytes(limit_bytes) + ", not read";
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      static_cast<std::uintmax_t>(status.st_size) > limit_bytes)
    return base::fail(too_large);
  auto opened = open_input_file(path);
  if (!opened) return base::fail(opened.error());
  std::ifstream& in = *opened;
  // A pipe or a device tells no size: read in pieces, stop past the limit, and
  // join them only once they are all there.
  constexpr std::size_t piece_bytes = 1 << 20;
  std::vector<std::vector<std::uint8_t>> pieces;
  std::size_t total = 0;
  while (in) {
    std::vector<std::uint8_t>& piece = pieces.emplace_back(piece_bytes);
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece_bytes));
    piece.resize(static_cast<std::size_t>(in.gcount()));
    total += piece.size();
    if (total > limit_bytes) return base::fail(too_large);
  }
  if (in.bad()) return base::fail(path + ": cannot be read");
  std::vector<std::uint8_t> bytes;
  bytes.reserve(total);
  for (const auto& piece : pieces) bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

bool is_same_file(const std::string& input, const std::string& output) {
  struct stat in_status {};
  struct stat out_status {};
  if (::stat(input.c_str(), &in_status) != 0) return false;
  const int found =
      output == "-" ? ::fstat(STDOUT_FILENO, &out_status) : ::stat(output.c_str(), &out_status);
  return found == 0 && in_status.st_dev == out_status.st_dev &&
         in_status.st_ino == out_status.st_ino;
}

}  // namespace image
