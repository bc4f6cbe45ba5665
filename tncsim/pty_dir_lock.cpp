/*
 * Makes a directory exclusive to one process through a non-blocking flock, held for as long as the
 * returned object keeps its descriptor open.
 */
#include "tncsim/pty_dir_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tncsim {

base::Result<std::unique_ptr<PtyDirLock>> PtyDirLock::take(const std::string& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) return base::fail(directory + ": " + error.message());
  const std::string path = directory + "/.lock";
  // O_NOFOLLOW makes the open fail when .lock is a symbolic link, rather than locking or creating
  // the file it points to.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return base::fail(path + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    const int failed = errno;
    ::close(fd);
    if (failed == EWOULDBLOCK) {
      return base::fail(directory + ": in use by another tncsim (" + path + " is locked)");
    }
    return base::fail(path + ": " + std::strerror(failed));
  }
  return std::unique_ptr<PtyDirLock>(new PtyDirLock(fd));
}

// Closing the descriptor releases the lock. The kernel does the same when the process dies, so a
// leftover .lock file does not block the next run.
PtyDirLock::~PtyDirLock() {
  ::close(fd_);
}

}  // namespace tncsim
