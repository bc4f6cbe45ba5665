#include "pc/serial/port_restore.hpp"
#include "pc/posix/quit_signal.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pc::port_restore {

namespace {

constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int signal_count = sizeof signals / sizeof signals[0];

struct Entry {
  volatile std::sig_atomic_t used = 0;
  int fd = -1;
  tty::Saved saved{};
  bool has_modem_lines = false;
  int saved_modem_bits = 0;
  char lock_path[256] = {};
};

struct Table {
  std::mutex mutex;  // adding and removing; the handler takes no lock
  Entry entries[max_ports];
  bool installed = false;
  struct sigaction previous[signal_count] = {};
};

Table& table() {
  static Table t;
  return t;
}

void restore_entry(Entry& entry) {
  ioctl(entry.fd, TIOCCBRK);
  if (entry.has_modem_lines) {
    int on = entry.saved_modem_bits & (TIOCM_DTR | TIOCM_RTS);
    int off = ~entry.saved_modem_bits & (TIOCM_DTR | TIOCM_RTS);
    if (on != 0) ioctl(entry.fd, TIOCMBIS, &on);
    if (off != 0) ioctl(entry.fd, TIOCMBIC, &off);
  }
  tty::restore(entry.fd, entry.saved);
  if (entry.lock_path[0] != 0) unlink(entry.lock_path);
}

void on_signal(int sig, siginfo_t* info, void* context);

// Reset after each delivery, so a second signal finds the default action.
void install_ours(int sig) {
  struct sigaction ours {};
  ours.sa_sigaction = on_signal;
  sigemptyset(&ours.sa_mask);
  ours.sa_flags = SA_SIGINFO | SA_RESETHAND;
  sigaction(sig, &ours, nullptr);
}

void on_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  // The program ends by itself and closes its ports on the way; stay in place for
  // a second signal.
  if (quit_signal::take(sig)) {
    install_ours(sig);
    errno = saved_errno;
    return;
  }
  restore_all();
  Table& t = table();
  for (int i = 0; i < signal_count; ++i) {
    if (signals[i] != sig) continue;
    const struct sigaction& previous = t.previous[i];
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
      previous.sa_sigaction(sig, info, context);
    } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN &&
               previous.sa_handler != nullptr) {
      previous.sa_handler(sig);
    } else {
      // Installed with SA_RESETHAND: this takes the default action once we return.
      raise(sig);
    }
  }
  errno = saved_errno;
}

// Holding the table's mutex.
void install() {
  Table& t = table();
  if (t.installed) return;
  t.installed = true;
  // An exit() that skips the lines' destructors puts them back too.
  std::atexit(restore_all);
  for (int i = 0; i < signal_count; ++i) {
    struct sigaction current {};
    sigaction(signals[i], nullptr, &current);
    t.previous[i] = current;
    // An ignored signal stays ignored (nohup, a viewer that ignores the break key).
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN) continue;
    install_ours(signals[i]);
  }
}

}  // namespace

int add(int fd, const tty::Saved& saved, bool has_modem_lines, int saved_modem_bits,
        const std::string& lock_path) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  install();
  for (int i = 0; i < max_ports; ++i) {
    Entry& entry = t.entries[i];
    if (entry.used) continue;
    entry.fd = fd;
    entry.saved = saved;
    entry.has_modem_lines = has_modem_lines;
    entry.saved_modem_bits = saved_modem_bits;
    entry.lock_path[0] = 0;
    if (lock_path.size() < sizeof entry.lock_path) {
      std::memcpy(entry.lock_path, lock_path.c_str(), lock_path.size() + 1);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    entry.used = 1;
    return i;
  }
  return -1;
}

void remove(int entry) {
  if (entry < 0 || entry >= max_ports) return;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.entries[entry].used = 0;
}

void restore_all() {
  for (Entry& entry : table().entries) {
    if (entry.used) restore_entry(entry);
  }
}

}  // namespace pc::port_restore
