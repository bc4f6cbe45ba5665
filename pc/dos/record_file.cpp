/*
 * Turns DOS-style names into host paths and opens, fills, renames and removes ordinary files by
 * them. The factories resolve and check the name first, then hand the path to open_host, which
 * gives back either an object owning a descriptor or a closed one holding the reason. The free
 * functions work by name and hold nothing open once they return. Temporary files carry an
 * exclusive flock while their descriptor is open; create_temporary and remove_if_unused both
 * depend on it to settle whose the name is.
 */
#include "pc/dos/record_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "image/new_file_mode.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/dos/name_case.hpp"
#include "pc/posix/write_fully.hpp"

namespace pc {

namespace {

std::string failure(std::string_view name, const char* reason) {
  return std::string(name) + ": " + reason;
}

// DOS's read-only attribute protects a file from being rewritten, also when the
// host would let root write it.
bool read_only(const std::string& path) {
  // A path with no attributes, such as a file not yet created, counts as writable; create depends
  // on that to get past this test.
  const auto attributes = host_attributes(path);
  return attributes && (*attributes & dos_attribute::read_only) != 0;
}

// Inode numbers are unique only within one device, so both numbers have to agree.
bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<std::string> existing_host_path(const FileSystem& files, std::string_view name) {
  const auto path = files.host_path(name);
  if (!path) return std::nullopt;
  return match_name_case(*path);
}

// The source is left with -1, so its destructor does not close the descriptor now owned here.
RecordFile::RecordFile(RecordFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::move(other.error_)) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    static_cast<void>(close());  // the file given up has no one left to tell
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::move(other.error_);
  }
  return *this;
}

RecordFile::~RecordFile() {
  static_cast<void>(close());  // no one is left to tell
}

RecordFile RecordFile::open_existing(const FileSystem& files, std::string_view name,
                                     Access access) {
  const auto path = existing_host_path(files, name);
  if (!path) {
    RecordFile file;
    file.error_ = failure(name, "file not found");
    return file;
  }
  if (access == Access::read_write && read_only(*path)) {
    RecordFile file;
    file.error_ = failure(name, "access denied");
    return file;
  }
  return open_host(*path, access == Access::read ? O_RDONLY : O_RDWR, name);
}

RecordFile RecordFile::create(const FileSystem& files, std::string_view name) {
  RecordFile file;
  // An existing file whose name differs only in letter case is the same file on DOS.
  const auto typed = files.host_path(name);
  // A missing last part is kept as typed, so a new file can be made, while a missing directory
  // still gives nullopt and ends as "path not found". With pix.dat on disk, PIX.DAT resolves to
  // pix.dat and that file is truncated.
  const auto path = typed ? match_name_case(*typed, true) : std::nullopt;
  if (!path) {
    file.error_ = failure(name, "path not found");
    return file;
  }
  // Only ordinary files are replaced: truncating happens at open, before fstat could say.
  struct stat info {};
  // A failing stat is let through, because a file that does not exist yet is the usual case here.
  if (::stat(path->c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    file.error_ = failure(name, "not a file");
    return file;
  }
  if (read_only(*path)) {
    file.error_ = failure(name, "access denied");
    return file;
  }
  return open_host(*path, O_RDWR | O_CREAT | O_TRUNC, name);
}

RecordFile RecordFile::create_new(const FileSystem& files, std::string_view name) {
  const auto path = files.host_path(name);
  // The directory scan catches names differing only in letter case, which O_EXCL cannot see;
  // O_EXCL in turn catches an entry of the exact name that appears after the scan.
  if (!path || name_taken(files, name)) {
    RecordFile file;
    file.error_ = failure(name, path ? "file exists" : "path not found");
    return file;
  }
  return open_host(*path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, name);
}

RecordFile RecordFile::create_temporary(const FileSystem& files, std::string_view name) {
  const auto path = files.host_path(name);
  if (!path || name_taken(files, name)) {
    RecordFile file;
    file.error_ = failure(name, path ? "file exists" : "path not found");
    return file;
  }
  RecordFile file = open_host(*path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, name, 0600);
  if (!file.is_open()) return file;
  // 0600 whatever the umask (0222 would make it read-only). The mark is what
  // tells a program starting here that the file is not stale.
  // Taken after the creation, so one that was quicker may have removed it: then
  // it is not ours any more.
  struct stat opened {};
  struct stat named {};
  // The lock is tried without waiting, and the name is compared only once the lock is held. If
  // another program unlinked the file between open and flock, lstat finds nothing or a different
  // inode, and the open descriptor no longer stands for the name.
  if (::fchmod(file.fd_, 0600) != 0 || ::flock(file.fd_, LOCK_EX | LOCK_NB) != 0 ||
      ::fstat(file.fd_, &opened) != 0 || ::lstat(path->c_str(), &named) != 0 ||
      !same_file(opened, named)) {
    static_cast<void>(file.close());  // the failure to report is the one below
    // Set after close(), which may itself write error_.
    file.error_ = failure(name, "taken by another program");
  }
  return file;
}

// The file type is checked on the open descriptor, not on the path, so the answer is about the
// file actually opened. The mode matters only when flags hold O_CREAT, and the umask still narrows
// it.
RecordFile RecordFile::open_host(const std::string& path, int flags, std::string_view name,
                                 unsigned mode) {
  RecordFile file;
  // Non-blocking, so that a FIFO by that name cannot stall the open.
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) {
    file.error_ = failure(name, std::strerror(errno));
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    file.error_ = failure(name, "not a file");
    return file;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Ownership passes to the object only here; the failure branch above has to close fd itself.
  file.fd_ = fd;
  return file;
}

bool RecordFile::read_record(std::span<std::uint8_t> record) {
  if (fd_ < 0) {
    error_ = "file not open";
    return false;
  }
  // One read may bring less than asked, so the loop gathers the pieces: a 128-byte record may come
  // as 100 and then 28. With only 40 bytes left, the next read gives 0 and the result is false,
  // with the file position already past those 40. An empty record succeeds without reading.
  std::size_t got = 0;
  while (got < record.size()) {
    const ssize_t n = ::read(fd_, record.data() + got, record.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_ = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error_ = "end of file";
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool RecordFile::write_record(std::span<const std::uint8_t> record) {
  if (fd_ < 0) {
    error_ = "file not open";
    return false;
  }
  // A short count is a failure, but bytes already written stay in the file. An errno of 0 beside a
  // short count is reported as a full disk.
  if (write_fully(fd_, record.data(), record.size()) < record.size()) {
    error_ = errno != 0 ? std::strerror(errno) : "disk full";
    return false;
  }
  return true;
}

bool RecordFile::close() {
  if (fd_ < 0) return false;
  // fd_ is cleared before the result is known, so a failed close is not repeated on a number the
  // system may have given to another file.
  const int result = ::close(std::exchange(fd_, -1));
  if (result != 0) error_ = std::strerror(errno);
  return result == 0;
}

// Changes the mode through the descriptor, so the file must still be open; a create_temporary file
// is otherwise left at 0600.
bool RecordFile::take_default_mode() {
  return fd_ >= 0 && ::fchmod(fd_, image::new_file_mode()) == 0;
}

bool remove_own_file(const FileSystem& files, std::string_view name) {
  const auto path = existing_host_path(files, name);
  if (!path) return true;
  if (::unlink(path->c_str()) == 0) return true;
  struct stat left {};
  // Unlink can fail because the entry has already gone, which counts as success. Other lstat
  // errors do not prove absence, so only ENOENT does.
  return ::lstat(path->c_str(), &left) != 0 && errno == ENOENT;
}

// The tests run in order and stop at the first failure: an ordinary file, a lock nobody else
// holds, and a name still leading to the locked inode. A file held open through create_temporary
// fails at the lock.
bool remove_if_unused(const FileSystem& files, std::string_view name) {
  const auto path = existing_host_path(files, name);
  if (!path) return false;
  // Neither a link nor a FIFO is followed or waited on.
  const int fd = ::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  struct stat named {};
  // Holding the mark while it unlinks, so no program takes the name meanwhile.
  const bool unused = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path->c_str(), &named) == 0 &&
                      same_file(opened, named);
  const bool removed = unused && ::unlink(path->c_str()) == 0;
  ::close(fd);
  return removed;
}

// Reads the whole directory because a lookup by path would find only the exact spelling.
bool name_taken(const FileSystem& files, std::string_view name) {
  const auto path = files.host_path(name);
  if (!path) return false;
  const std::size_t slash = path->rfind('/');
  // For "/A.PIX" the slash is at 0 and the text before it is empty, so the root is named outright;
  // "/home/op/A.PIX" splits into "/home/op" and "A.PIX".
  const std::string directory = slash == 0 ? "/" : path->substr(0, slash);
  const std::string leaf = path->substr(slash + 1);
  DIR* dir = ::opendir(directory.c_str());
  // A directory that cannot be read counts as not holding the name; the callers' exclusive create
  // or rename then decides.
  if (dir == nullptr) return false;
  bool taken = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, leaf.c_str()) == 0) {
      taken = true;
      break;
    }
  }
  ::closedir(dir);
  return taken;
}

bool rename_new(const FileSystem& files, std::string_view from, std::string_view to) {
  const auto source = existing_host_path(files, from);
  const auto target = files.host_path(to);
  if (!source || !target || name_taken(files, to)) return false;
  // RENAME_NOREPLACE makes the check and the rename one step, covering an entry of the exact name
  // made since the scan above.
  return ::renameat2(AT_FDCWD, source->c_str(), AT_FDCWD, target->c_str(), RENAME_NOREPLACE) == 0;
}

bool delete_file(const FileSystem& files, std::string_view name) {
  const auto path = existing_host_path(files, name);
  if (!path) return false;
  const auto attributes = host_attributes(*path);
  // The archive bit marks an ordinary file, so directories and devices stop here.
  if (!attributes || (*attributes & dos_attribute::archive) == 0) return false;
  // Unlink asks for write permission on the directory, not on the file, so without this test a
  // write-protected file could be erased.
  if ((*attributes & dos_attribute::read_only) != 0) return false;
  return ::unlink(path->c_str()) == 0;
}

}  // namespace pc
