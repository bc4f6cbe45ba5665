#include "pc/posix/quit_signal.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <exception>

namespace pc::quit_signal {
namespace {

constexpr int quit_signals[] = {SIGTERM, SIGHUP};

// Static storage, the only kind a handler may reach.
volatile std::sig_atomic_t wake_fd = -1;
volatile std::sig_atomic_t asked = 0;    // a request was made: later signals are fatal
volatile std::sig_atomic_t pending = 0;  // the request, until the program has ended
int deferred = 0;                        // program thread only
struct sigaction saved[2] = {};
bool ours_installed[2] = {};

void on_quit(int sig) {
  const int saved_errno = errno;
  if (!take(sig)) {
    signal(sig, SIG_DFL);
    raise(sig);
  }
  errno = saved_errno;
}

}  // namespace

bool take(int sig) {
  if (sig != SIGTERM && sig != SIGHUP) return false;
  if (wake_fd < 0 || asked != 0) return false;
  asked = sig;
  pending = sig;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wake_fd, &one, sizeof one);
  return true;
}

int due() {
  if (pending == 0 || deferred > 0 || std::uncaught_exceptions() > 0) return 0;
  return pending;
}

Deferred::Deferred() {
  ++deferred;
}

Deferred::~Deferred() {
  --deferred;
}

Armed::Armed(int fd) {
  asked = 0;
  pending = 0;
  wake_fd = fd;
  for (int i = 0; i < 2; ++i) {
    struct sigaction current {};
    sigaction(quit_signals[i], nullptr, &current);
    // An ignored signal stays ignored (nohup); one that is handled already asks
    // take() itself.
    ours_installed[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
    if (!ours_installed[i]) continue;
    struct sigaction ours {};
    ours.sa_handler = on_quit;
    sigemptyset(&ours.sa_mask);
    sigaction(quit_signals[i], &ours, &saved[i]);
  }
}

Armed::~Armed() {
  wake_fd = -1;
  pending = 0;
  asked = 0;
  for (int i = 0; i < 2; ++i) {
    if (ours_installed[i]) sigaction(quit_signals[i], &saved[i], nullptr);
    ours_installed[i] = false;
  }
}

}  // namespace pc::quit_signal
