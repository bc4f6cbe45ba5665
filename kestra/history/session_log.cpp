#include "kestra/history/session_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/display/cp437.hpp"

namespace kestra {

SessionLog::~SessionLog() {
  if (fd_ >= 0) ::close(fd_);
}

base::Status SessionLog::Open(const std::string& path, bool time_stamps) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return base::fail(path + ": " + std::strerror(errno));
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  time_stamps_ = time_stamps;
  return {};
}

void SessionLog::WriteLine(std::string_view prefix, std::string_view cp437_text) {
  if (fd_ < 0) return;
  std::string line;
  if (time_stamps_) {
    // ISO 8601 local time, the date on every line so any line can be placed.
    const pc::LocalTime now = clock_.local_time();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02u:%02u:%02u ", now.date.year,
                  now.date.month, now.date.day, now.time.hour, now.time.minute, now.time.second);
    line += stamp;
  }
  line += prefix;
  for (const char c : cp437_text) {
    const auto byte = static_cast<std::uint8_t>(c);
    // Plain ASCII stays itself; the rest is the glyph the screen shows.
    if (byte >= 0x20 && byte < 0x7F) {
      line += c;
    } else {
      pc::append_utf8(line, pc::cp437_to_unicode(byte));
    }
  }
  line += '\n';
  // One write a line: O_APPEND keeps it whole, and nothing waits in a buffer.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // a full disk must not stop the terminal
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace kestra
