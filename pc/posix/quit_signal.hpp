#pragma once
// SIGTERM and SIGHUP (a closed terminal window, a shutdown, kill) end a running
// program the way its own exit does: the request wakes the program thread, whose
// next wait throws, so the stack unwinds and every destructor runs (the TNC is put
// back, a half-received file is removed, the port and the terminal are restored).
// A second signal, or one that comes while nothing is armed, takes the usual
// fatal path of whoever handles it (restore, then the default action).

#include <utility>

namespace pc::quit_signal {

// While an Armed lives, a first SIGTERM or SIGHUP becomes a quit request and
// writes to wake_fd (an eventfd the program's waits watch). Installs a handler of
// its own for a signal that has none, and puts it back when destroyed.
class Armed {
 public:
  explicit Armed(int wake_fd);
  ~Armed();
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

// For other handlers of SIGTERM and SIGHUP, called first: true when the signal
// was taken as the quit request, so the handler must return without acting (and
// reinstall itself if it was reset). Async-signal-safe.
[[nodiscard]] bool take(int sig);

// The signal that asked to quit, when the program should end now: not while an
// exception is already on its way out, nor inside a Deferred. 0 otherwise. The
// request stays until the program has ended.
int due();

// Held by a destructor that still talks to the TNC or the port (a restore), so
// that no wait inside it throws: it finishes, and the next wait after it ends the
// program.
class Deferred {
 public:
  Deferred();
  ~Deferred();
  Deferred(const Deferred&) = delete;
  Deferred& operator=(const Deferred&) = delete;
};

// Runs finish on every way out of a scope (a return, an exception, a quit
// request), inside a Deferred: the guard for a restore that still talks to the
// port or the TNC.
template <class Finish>
class FinishOnExit {
 public:
  explicit FinishOnExit(Finish finish) : finish_(std::move(finish)) {}
  ~FinishOnExit() {
    const Deferred finish_first;
    finish_();
  }
  FinishOnExit(const FinishOnExit&) = delete;
  FinishOnExit& operator=(const FinishOnExit&) = delete;

 private:
  Finish finish_;
};

}  // namespace pc::quit_signal
