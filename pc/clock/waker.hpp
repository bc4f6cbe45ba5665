#pragma once
// Wakes the program thread from an idle wait: serial reader threads call notify()
// after each delivery. Waits poll fd(); a front-end that waits on its own event
// loop (SDL) installs a hook that posts an event instead.

#include <atomic>
#include <functional>
#include <mutex>

namespace pc {

class Waker {
 public:
  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // Any thread.
  void notify();
  // Readable while a notification is pending.
  int fd() const { return fd_; }
  // Clears pending notifications (program thread).
  void drain();
  // Called by notify() as well, from the notifying thread.
  void set_hook(std::function<void()> hook);

 private:
  int fd_;
  std::mutex hook_mutex_;
  std::function<void()> hook_;
};

}  // namespace pc
