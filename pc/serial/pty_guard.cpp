#include "pc/serial/pty_guard.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pc {

namespace {

// Unix 98 pty terminal ends take majors 136 to 143.
constexpr unsigned int first_pty_major = 136;
constexpr unsigned int last_pty_major = 143;

// A device number as /proc/PID/stat writes a controlling terminal.
long proc_device_number(dev_t device) {
  const unsigned long major_number = major(device);
  const unsigned long minor_number = minor(device);
  return static_cast<long>((minor_number & 0xffUL) | (major_number << 8) |
                           ((minor_number & ~0xffUL) << 12));
}

// The session and the controlling terminal in a /proc/PID/stat line.
bool read_session(const std::filesystem::path& stat_path, pid_t& session, long& terminal) {
  std::ifstream file(stat_path);
  std::string line;
  if (!std::getline(file, line)) return false;
  // The command name may hold anything, parentheses included: the fields
  // start after its last ')'.
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(line.substr(name_end + 1));
  std::string state;
  long parent = 0;
  long group = 0;
  long session_id = 0;
  if (!(fields >> state >> parent >> group >> session_id >> terminal)) return false;
  session = static_cast<pid_t>(session_id);
  return true;
}

std::optional<PtyGuard::LinkStamp> last_link_on_the_way(const std::string& path) {
  std::filesystem::path at = path;
  std::optional<PtyGuard::LinkStamp> last;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (lstat(at.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return last;
    char target[PATH_MAX];
    const ssize_t length = readlink(at.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return last;
    last = PtyGuard::LinkStamp{info.st_dev, info.st_ino, info.st_ctim,
                               std::string(target, static_cast<std::size_t>(length))};
    const std::filesystem::path next(last->target);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return last;
}

std::string terminal_name(int fd) {
  char name[PATH_MAX];
  if (ttyname_r(fd, name, sizeof name) == 0) return name;
  return "the pty";
}

}  // namespace

bool is_pty_device(dev_t device) {
  return major(device) >= first_pty_major && major(device) <= last_pty_major;
}

std::optional<pid_t> session_with_terminal(dev_t device) {
  const long wanted = proc_device_number(device);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t session = 0;
    long terminal = 0;
    // A process that ended meanwhile has nothing to say.
    if (!read_session(entry.path() / "stat", session, terminal)) continue;
    if (terminal == wanted && session > 0) return session;
  }
  return std::nullopt;
}

bool PtyGuard::LinkStamp::operator==(const LinkStamp& other) const {
  return device == other.device && inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec && target == other.target;
}

SerialOpenResult PtyGuard::vet(int fd) {
  vetted_link_.reset();
  vetted_direct_ = false;
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    return {nullptr, path_ + ": " + std::strerror(errno), OpenFailure::unavailable};
  }
  if (!S_ISCHR(opened.st_mode) || !is_pty_device(opened.st_rdev)) return {};
  const std::string name = terminal_name(fd);
  if (const auto session = session_with_terminal(opened.st_rdev)) {
    return {nullptr,
            path_ + ": " + name + " is the terminal of session " + std::to_string(*session),
            OpenFailure::in_use};
  }
  const auto link = last_link_on_the_way(path_);
  // The name must still lead to what was opened.
  struct stat now {};
  if (stat(path_.c_str(), &now) != 0 || now.st_rdev != opened.st_rdev) {
    return {nullptr, path_ + " changed while it was opened", OpenFailure::unavailable};
  }
  if (link) {
    if (spent_link_ && *spent_link_ == *link) {
      return {nullptr,
              path_ + " still leads to " + name +
                  " as it did before that pty went away; waiting for the link to be made anew",
              OpenFailure::unavailable};
    }
    vetted_link_ = link;
  } else {
    if (direct_pty_taken_) {
      return {nullptr, name + " went away; a pty under that name now is another program's",
              OpenFailure::unavailable};
    }
    vetted_direct_ = true;
  }
  return {};
}

void PtyGuard::taken() {
  if (vetted_link_) spent_link_ = vetted_link_;
  if (vetted_direct_) direct_pty_taken_ = true;
  vetted_link_.reset();
  vetted_direct_ = false;
}

void PtyGuard::open_failed() {
  vetted_link_.reset();
  vetted_direct_ = false;
  const auto link = last_link_on_the_way(path_);
  struct stat info {};
  // Only a link that leads nowhere: one that leads to a busy device is kept.
  if (link && stat(path_.c_str(), &info) != 0 && errno == ENOENT) spent_link_ = link;
}

}  // namespace pc
