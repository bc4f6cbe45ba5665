/*
 * Puts a terminal into raw mode, sends it an enter string, and undoes both on destruction, exit
 * and the signals handled here. The constructor fills one static state object, installs the
 * handlers and then enters; the handlers and the destructor work from that same object, and active
 * says whether there is anything to restore. Resize and continue signals set redraw and put a byte
 * into a pipe, so a caller can wait on signal_fd, drain it and then ask take_redraw_request.
 */
#include "pc/display/tty/session.hpp"
#include "pc/posix/last_resort.hpp"
#include "pc/posix/quit_signal.hpp"
#include "pc/posix/write_fully.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pc {
namespace {

// Signal handlers can reach only static storage, so the state they need lives
// in this one object; at most one session uses it at a time. Everything a
// handler does is async-signal-safe: write(), tcsetattr(), sigaction(), raise().
struct SignalState {
  // While this is 0 restore_terminal does nothing, so clearing it after a restore keeps the exit
  // handler from restoring a second time.
  volatile std::sig_atomic_t active = 0;
  volatile std::sig_atomic_t redraw = 0;
  int in_fd = -1;
  int out_fd = -1;
  int pipe_read = -1;
  int pipe_write = -1;
  termios saved{};
  termios raw{};
  // Copied here because the caller's strings may be gone when a handler runs. The length is kept
  // apart, so no terminator is needed and all 256 bytes can be used.
  char enter[256] = {};
  std::size_t enter_size = 0;
  char restore[256] = {};
  std::size_t restore_size = 0;
  bool atexit_installed = false;
};

SignalState& state() {
  static SignalState s;
  return s;
}

constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT,
                                 SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

void restore_terminal() {
  SignalState& s = state();
  if (!s.active) return;
  write_fully(s.out_fd, s.restore, s.restore_size);
  tcsetattr(s.in_fd, TCSANOW, &s.saved);
}

void enter_terminal() {
  SignalState& s = state();
  tcsetattr(s.in_fd, TCSANOW, &s.raw);
  write_fully(s.out_fd, s.enter, s.enter_size);
}

void wake() {
  SignalState& s = state();
  const char one = 1;
  // The pipe is non-blocking: when it is full the byte is dropped, which loses nothing, since the
  // reader already has bytes to wake on.
  [[maybe_unused]] const ssize_t n = ::write(s.pipe_write, &one, 1);
}

void install(int sig, void (*handler)(int), int flags);

void on_fatal(int sig) {
  const int saved_errno = errno;
  // The program ends by itself and gives the terminal back on the way; stay in
  // place for a second signal.
  if (quit_signal::take(sig)) {
    // SA_RESETHAND put the default action back on entry, so without this a second signal would end
    // the program without passing through here.
    install(sig, on_fatal, SA_RESETHAND);
    errno = saved_errno;
    return;
  }
  restore_terminal();
  state().active = 0;
  // The handler was installed with SA_RESETHAND: raising again takes the default action.
  raise(sig);
  errno = saved_errno;
}

void on_stop(int) {
  const int saved_errno = errno;
  restore_terminal();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs, so this one stays pending until the unblock
  // below delivers it to the default action.
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
  // Blocked again before our handler is put back, so a new SIGTSTP waits for that handler instead
  // of stopping the program with the terminal still raw.
  sigprocmask(SIG_BLOCK, &set, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  if (state().active) {
    enter_terminal();
    state().redraw = 1;
    wake();
  }
  errno = saved_errno;
}

void on_resize(int) {
  const int saved_errno = errno;
  state().redraw = 1;
  wake();
  errno = saved_errno;
}

void at_exit() {
  restore_terminal();
}

// For the handler of last resort: the terminal back, once.
void restore_for_last_resort() {
  restore_terminal();
  state().active = 0;
}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void copy_bytes(const std::string& from, char* to, std::size_t capacity, std::size_t& size) {
  if (from.size() > capacity) throw std::runtime_error("terminal control string too long");
  std::memcpy(to, from.data(), from.size());
  size = from.size();
}

}  // namespace

TerminalSession::TerminalSession(int in_fd, int out_fd, const std::string& enter,
                                 const std::string& restore) {
  SignalState& s = state();
  if (s.active) throw std::runtime_error("the terminal is in use already");
  if (!isatty(in_fd) || tcgetattr(in_fd, &s.saved) != 0) {
    throw std::runtime_error("standard input is not a terminal");
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
  s.pipe_read = fds[0];
  s.pipe_write = fds[1];
  s.in_fd = in_fd;
  s.out_fd = out_fd;
  copy_bytes(enter, s.enter, sizeof s.enter, s.enter_size);
  copy_bytes(restore, s.restore, sizeof s.restore, s.restore_size);
  // Starting from the saved settings leaves whatever is not changed below as the user had it.
  s.raw = s.saved;
  s.raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF);
  s.raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  s.raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  s.raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  s.raw.c_cflag |= CS8;
  // A blocking read() waits for one byte and then returns what is there, with no timer.
  s.raw.c_cc[VMIN] = 1;
  s.raw.c_cc[VTIME] = 0;
  s.redraw = 0;

  for (const int sig : fatal_signals) install(sig, on_fatal, SA_RESETHAND);
  install(SIGTSTP, on_stop, SA_RESTART);
  install(SIGCONT, on_continue, SA_RESTART);
  install(SIGWINCH, on_resize, SA_RESTART);
  // An atexit registration cannot be withdrawn, so a single one serves later sessions too.
  if (!s.atexit_installed) {
    std::atexit(at_exit);
    s.atexit_installed = true;
  }
  // Set once descriptors, modes and strings are in place but before entering, so a signal halfway
  // through entering still restores the terminal.
  s.active = 1;
  set_last_resort_restore(restore_for_last_resort);
  enter_terminal();
}

TerminalSession::~TerminalSession() {
  SignalState& s = state();
  restore_terminal();
  s.active = 0;
  set_last_resort_restore(nullptr);
  // The handlers go before the pipe is closed; otherwise a late SIGWINCH would write to a closed
  // or reused descriptor.
  for (const int sig : fatal_signals) install(sig, SIG_DFL, 0);
  install(SIGTSTP, SIG_DFL, 0);
  install(SIGCONT, SIG_DFL, 0);
  install(SIGWINCH, SIG_DFL, 0);
  close(s.pipe_read);
  close(s.pipe_write);
  s.pipe_read = s.pipe_write = -1;
}

int TerminalSession::in_fd() const {
  return state().in_fd;
}
int TerminalSession::out_fd() const {
  return state().out_fd;
}
int TerminalSession::signal_fd() const {
  return state().pipe_read;
}

bool TerminalSession::take_redraw_request() {
  SignalState& s = state();
  if (!s.redraw) return false;
  s.redraw = 0;
  return true;
}

// Reads until the non-blocking pipe is empty. Call it before take_redraw_request: a signal
// arriving between the two in the other order would set redraw but have its wake-up byte thrown
// away.
void TerminalSession::drain_signal_fd() {
  char buffer[64];
  while (::read(state().pipe_read, buffer, sizeof buffer) > 0) {
  }
}

void TerminalSession::size(int& columns, int& rows) const {
  winsize ws{};
  if (ioctl(state().out_fd, TIOCGWINSZ, &ws) == 0) {
    columns = ws.ws_col;
    rows = ws.ws_row;
  } else {
    columns = rows = 0;
  }
}

void TerminalSession::pixel_size(int& width, int& height) const {
  winsize ws{};
  if (ioctl(state().out_fd, TIOCGWINSZ, &ws) == 0) {
    width = ws.ws_xpixel;
    height = ws.ws_ypixel;
  } else {
    width = height = 0;
  }
}

bool TerminalSession::write_all(const std::string& text) const {
  const char* data = text.data();
  std::size_t size = text.size();
  const int fd = state().out_fd;
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      // The descriptor is full for now: wait up to 100 ms for room, then try again whatever poll()
      // says.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace pc
