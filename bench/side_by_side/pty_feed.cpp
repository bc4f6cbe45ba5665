// The far end of a pty for the side-by-side benchmarks: makes a pty, links its
// slave at LINK, and on "go" (a line on standard input) writes the text lines
// as fast as the reader takes them, then writes the wall time of the last byte
// (CLOCK_REALTIME nanoseconds) to DONE_FILE. Whatever the program sends is read
// and dropped. Ends when standard input closes.
//
//   pty_feed LINK DONE_FILE LINES [CHUNK_BYTES BYTES_PER_SECOND]
//
// With a chunk size and a rate the text goes out as a slow line's arrivals do:
// CHUNK_BYTES at a time, each when the line rate says it is due; DONE_FILE then
// also gets the number of arrivals ("WALL_NS ARRIVALS").
//
// Each line is 78 characters and "\r\n" (80 bytes); the last one carries
// "END-OF-DATA" so a screen reader can see it arrive.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

std::string Lines(long count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 80);
  for (long n = 0; n < count; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "%06ld ", n);
    std::string line = n + 1 == count ? std::string("END-OF-DATA ") + number : number;
    while (line.size() < 78) line += static_cast<char>('a' + (line.size() + n) % 26);
    text += line;
    text += "\r\n";
  }
  return text;
}

long long WallNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: pty_feed LINK DONE_FILE LINES [CHUNK_BYTES BYTES_PER_SECOND]\n");
    return 2;
  }
  const std::string link = argv[1];
  const std::string done_file = argv[2];
  const std::string text = Lines(std::atol(argv[3]));
  const std::size_t chunk = argc == 6 ? std::max(1L, std::atol(argv[4])) : 0;
  const double rate = argc == 6 ? std::max(1.0, std::atof(argv[5])) : 0;

  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("pty");
    return 1;
  }
  // Raw on both sides: the bytes pass unchanged.
  termios raw{};
  tcgetattr(master, &raw);
  cfmakeraw(&raw);
  tcsetattr(master, TCSANOW, &raw);
  unlink(link.c_str());
  if (symlink(ptsname(master), link.c_str()) != 0) {
    std::perror("symlink");
    return 1;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  // Held open so the master sees no hang-up before the program opens the slave
  // or after it closed it.
  const int keep_slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (keep_slave < 0) {
    std::perror("slave");
    return 1;
  }

  std::size_t sent = 0;
  bool sending = false;
  bool finished = false;
  bool input_open = true;
  long long start_ns = 0;
  long arrivals = 0;
  char scratch[4096];
  while (input_open || (sending && !finished)) {
    // Paced: the next arrival is due when the line rate has carried the bytes before it.
    int timeout_ms = -1;
    bool due = sending && !finished;
    if (due && chunk > 0) {
      const long long due_ns =
          start_ns + static_cast<long long>(static_cast<double>(sent) / rate * 1e9);
      const long long left_ns = due_ns - MonotonicNs();
      due = left_ns <= 0;
      if (!due) timeout_ms = static_cast<int>((left_ns + 999'999) / 1'000'000);
    }
    pollfd fds[2] = {{master, static_cast<short>(POLLIN | (due ? POLLOUT : 0)), 0},
                     {input_open ? 0 : -1, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) {
      [[maybe_unused]] const auto got = read(master, scratch, sizeof scratch);
    }
    if ((fds[0].revents & POLLOUT) != 0) {
      const std::size_t size = chunk > 0 ? std::min(chunk, text.size() - sent) : text.size() - sent;
      const ssize_t put = write(master, text.data() + sent, size);
      if (put > 0) {
        sent += static_cast<std::size_t>(put);
        ++arrivals;
      }
      if (sent == text.size()) {
        finished = true;
        if (std::FILE* out = std::fopen(done_file.c_str(), "w")) {
          std::fprintf(out, "%lld %ld\n", WallNs(), arrivals);
          std::fclose(out);
        }
      }
    }
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      const ssize_t got = read(0, scratch, sizeof scratch);
      if (got <= 0) {
        input_open = false;
      } else if (std::memchr(scratch, 'g', static_cast<std::size_t>(got)) != nullptr) {
        if (!sending) start_ns = MonotonicNs();
        sending = true;
      }
    }
  }
  unlink(link.c_str());
  close(keep_slave);
  close(master);
  return 0;
}
