/*
 * Creates a pseudo-terminal, puts its slave side into raw mode and publishes it under a fixed
 * symbolic link, since the kernel picks a different slave name from run to run. The object owns
 * the master descriptor and the link, and gives up both when destroyed. Each failing step in
 * create closes the master itself, because no object exists yet to do so.
 */
#include "tncsim/pty_endpoint.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tncsim {

base::Result<std::unique_ptr<PtyEndpoint>> PtyEndpoint::create(const std::string& link_path) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0) return base::fail(std::string("cannot create a pty: ") + std::strerror(errno));
  char name[128];
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    // The reason is copied before close, which may change errno.
    const std::string reason = std::strerror(errno);
    close(master);
    return base::fail("cannot create a pty: " + reason);
  }
  // Set raw through the slave, opened once: until a slave has been opened and
  // closed the master does not report hang-up, and an unread pty looks in use.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    const std::string reason = std::strerror(errno);
    close(master);
    return base::fail(std::string(name) + ": " + reason);
  }
  termios attributes{};
  if (tcgetattr(slave, &attributes) == 0) {
    cfmakeraw(&attributes);
    tcsetattr(slave, TCSANOW, &attributes);
  }
  close(slave);
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(link_path).parent_path(), error);
  if (error) {
    close(master);
    return base::fail(link_path + ": " + error.message());
  }
  struct stat status {};
  if (lstat(link_path.c_str(), &status) == 0) {
    // Only a symbolic link is replaced, even a dangling one, as lstat looks at the link and not
    // its target. A regular file or directory of that name is left alone and reported.
    if (!S_ISLNK(status.st_mode)) {
      close(master);
      return base::fail(link_path + ": exists and is not a symbolic link");
    }
    unlink(link_path.c_str());
  }
  if (symlink(name, link_path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    close(master);
    return base::fail(link_path + ": " + reason);
  }
  return std::unique_ptr<PtyEndpoint>(new PtyEndpoint(master, name, link_path));
}

PtyEndpoint::PtyEndpoint(int master, std::string slave_path, std::string link_path)
    : master_(master), slave_path_(std::move(slave_path)), link_path_(std::move(link_path)) {}

PtyEndpoint::~PtyEndpoint() {
  // Only our own link: another run may have taken the name meanwhile.
  char target[128] = {};
  // readlink adds no terminating zero, so the comparison uses the returned length; a missing link
  // gives -1 and nothing is removed.
  const ssize_t length = readlink(link_path_.c_str(), target, sizeof target - 1);
  if (length > 0 && slave_path_ == std::string(target, static_cast<std::size_t>(length))) {
    unlink(link_path_.c_str());
  }
  close(master_);
}

bool PtyEndpoint::slave_open() const {
  // No events are requested, because POLLHUP is reported regardless. Unread data therefore does
  // not count, and the zero timeout makes this an immediate check.
  pollfd entry{master_, 0, 0};
  return poll(&entry, 1, 0) == 0 || (entry.revents & POLLHUP) == 0;
}

}  // namespace tncsim
