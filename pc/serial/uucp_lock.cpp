/*
 * Keeps programs that honour UUCP lock files from sharing a serial device. acquire() first looks
 * through the usable directories for a lock whose process still runs, then creates its own file,
 * holding our process id, in the first of them. path_ records that file while the lock is held, so
 * release() does nothing when no lock was taken.
 */
#include "pc/serial/uucp_lock.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace pc {

namespace {

// The process id in a lock file (ASCII, as the HDB UUCP format has it); 0 when unreadable.
pid_t owner_of(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[32] = {};
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  // from_chars() does not skip blanks, and the ids are padded: 1234 is stored behind six spaces.
  std::string_view digits(text, static_cast<std::size_t>(got));
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  pid_t pid = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  return pid;
}

bool alive(pid_t pid) {
  // Signal 0 only tests for existence, and EPERM means the process exists under another user. Ids
  // of 0 and below would address process groups.
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

std::string UucpLock::file_name(const std::string& device_path) {
  // Links are resolved so that different names of a device share one lock: a link to /dev/ttyUSB0
  // gives LCK..ttyUSB0, while /dev/pts/3 gives LCK..pts_3.
  std::error_code error;
  std::string real = std::filesystem::canonical(device_path, error).string();
  if (error) real = device_path;
  std::string name =
      real.starts_with("/dev/") ? real.substr(5) : std::filesystem::path(real).filename().string();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

UucpLock::Outcome UucpLock::acquire(const std::string& device_path,
                                    const std::vector<std::string>& dirs) {
  // A lock we already hold on this device would otherwise count as in use, since our own process
  // is alive.
  release();
  const std::string name = file_name(device_path);
  std::string writable;
  for (const std::string& dir : dirs) {
    if (access(dir.c_str(), W_OK | X_OK) != 0) continue;
    const std::string candidate = dir + "/" + name;
    if (const pid_t owner = owner_of(candidate); alive(owner)) return Outcome::in_use;
    if (writable.empty()) writable = candidate;
  }
  if (writable.empty()) return Outcome::no_lock_dir;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes creation fail if the file exists, so only one process can win; the second
    // attempt follows the removal of a stale lock.
    const int fd = open(writable.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char text[16];
      const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
      const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
      close(fd);
      if (!written) {
        unlink(writable.c_str());
        return Outcome::no_lock_dir;
      }
      path_ = writable;
      return Outcome::taken;
    }
    if (errno != EEXIST) return Outcome::no_lock_dir;
    // Made since we looked: someone else's unless its process is gone.
    if (alive(owner_of(writable))) return Outcome::in_use;
    unlink(writable.c_str());
  }
  return Outcome::in_use;
}

void UucpLock::release() {
  if (path_.empty()) return;
  unlink(path_.c_str());
  path_.clear();
}

}  // namespace pc
