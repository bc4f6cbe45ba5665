/*
 * Owns one host file descriptor, opened from a name looked up through FileSystem, and does
 * positioned reads, appends and time changes on it. The opening functions resolve the name first
 * and then share open_host, which accepts regular files only. A descriptor of -1 means no file is
 * held; moving and closing both leave that value behind, so a descriptor is closed once. Failures
 * come back as results, except that size and modified answer 0.
 */
#include "pc/dos/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "pc/dos/file_system.hpp"
#include "pc/dos/record_file.hpp"
#include "pc/posix/write_fully.hpp"

namespace pc {

namespace {
base::Error failure(std::string_view name, const char* reason) {
  return base::fail(std::string(name) + ": " + reason);
}
}  // namespace

DataFile::DataFile(DataFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

base::Result<DataFile> DataFile::open_host(const std::string& path, int flags,
                                           std::string_view name) {
  // Non-blocking, so that a FIFO by that name cannot stall the open; no link is followed.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
  if (fd < 0) return failure(name, std::strerror(errno));
  struct stat info {};
  // Checks the open descriptor rather than the path, so the file tested is the file used. A
  // directory opens for reading without error and is turned away here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failure(name, "not a file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return DataFile(fd);
}

base::Result<DataFile> DataFile::open_read(const FileSystem& files, std::string_view name) {
  const auto path = existing_host_path(files, name);
  if (!path) return failure(name, "file not found");
  return open_host(*path, O_RDONLY, name);
}

base::Result<DataFile> DataFile::open_append(const FileSystem& files, std::string_view name) {
  const auto path = existing_host_path(files, name);
  if (!path) return failure(name, "file not found");
  return open_host(*path, O_WRONLY | O_APPEND, name);
}

base::Result<DataFile> DataFile::create_new(const FileSystem& files, std::string_view name) {
  const auto path = files.host_path(name);
  if (!path) return failure(name, "path not found");
  if (name_taken(files, name)) return failure(name, "file exists");
  // O_EXCL makes the open fail if the file appeared after the name_taken check.
  return open_host(*path, O_WRONLY | O_CREAT | O_EXCL, name);
}

std::uint64_t DataFile::size() const {
  struct stat info {};
  // A failure looks the same as an empty file to the caller.
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

std::time_t DataFile::modified() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  return info.st_mtime;
}

base::Result<std::size_t> DataFile::read_at(std::uint64_t offset, std::span<char> into) const {
  std::size_t got = 0;
  while (got < into.size()) {
    // pread leaves the file position alone. With 100 bytes in the file, 20 wanted at offset 90
    // gives 10, then 0 at offset 100, and the result is 10: a short count means end of file, not
    // an error.
    const ssize_t n =
        ::pread(fd_, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(std::strerror(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

base::Status DataFile::append(std::string_view bytes) {
  // A short count is a failure, though the bytes already written are not taken back here.
  if (write_fully(fd_, bytes.data(), bytes.size()) != bytes.size()) {
    return base::fail(errno != 0 ? std::strerror(errno) : "disk full");
  }
  return {};
}

base::Status DataFile::set_modified(std::time_t when) {
  // Sets the access time along with the modification time, both to whole seconds.
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  if (::futimens(fd_, times) != 0) return base::fail(std::strerror(errno));
  return {};
}

base::Status DataFile::close() {
  // Cleared before closing, so that even after a failed close the destructor does not close the
  // number again. Closing twice succeeds.
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return base::fail(std::strerror(errno));
  return {};
}

}  // namespace pc
