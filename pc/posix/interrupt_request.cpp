#include "pc/posix/interrupt_request.hpp"

#include <signal.h>

#include <csignal>

namespace pc {
namespace {

constexpr int finish_signals[] = {SIGINT, SIGTERM};

// Static storage, the only kind a handler may reach.
volatile std::sig_atomic_t requested = 0;
struct sigaction saved[2] = {};
bool installed[2] = {};

void on_finish(int sig) {
  if (requested != 0) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  requested = sig;
}

}  // namespace

InterruptRequest::InterruptRequest() {
  requested = 0;
  for (int i = 0; i < 2; ++i) {
    // An ignored signal stays ignored (nohup, a background job of a script).
    sigaction(finish_signals[i], nullptr, &saved[i]);
    installed[i] = (saved[i].sa_flags & SA_SIGINFO) != 0 || saved[i].sa_handler != SIG_IGN;
    if (!installed[i]) continue;
    struct sigaction ours {};
    ours.sa_handler = on_finish;
    sigemptyset(&ours.sa_mask);
    sigaction(finish_signals[i], &ours, &saved[i]);
  }
}

InterruptRequest::~InterruptRequest() {
  for (int i = 0; i < 2; ++i) {
    if (installed[i]) sigaction(finish_signals[i], &saved[i], nullptr);
  }
  requested = 0;
}

bool InterruptRequest::asked() const {
  return requested != 0;
}

}  // namespace pc
