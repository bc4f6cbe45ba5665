#pragma once
// Wakes the program thread from an idle wait: serial reader threads call notify()
// after each delivery. Waits poll fd() between begin_wait() and drain(); a
// front-end that waits on its own event loop (SDL) installs a hook that posts an
// event instead.
//
// A line may also hand its descriptor to the program thread's waits (a
// HandedLine): fd() is then readable when the line is, and drain() reads it on
// the program thread, so bytes that arrive while the program sleeps wake one
// thread, not a reader thread and then the program thread. The line's own
// reader takes over while the program thread is busy for longer than
// busy_guard_ms (it watches guard_fd()), and for good once a hook is set.
//
// While a line brings bytes in quick succession (its last two reads less than
// gather_ms apart, or the last gathering wait still found bytes), a wait leaves
// the lines alone until gather_ms after the last read: the bytes that come
// meanwhile are read together, so a stream of single bytes costs at most
// 1000 / gather_ms wake-ups a second, not one a byte.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace pc {

class Waker {
 public:
  // How long the program thread may be busy, out of any wait, before the lines'
  // own readers read for it again.
  static constexpr int busy_guard_ms = 20;
  // 12, not 10: a stream's gathering wakes a program 83 times a second, which leaves
  // room below 100 for the reader's ticks and what else wakes its threads.
  static constexpr int gather_ms = 12;
  // Reads of this many bytes or more are a burst, not a slow stream: never gathered,
  // so a fast line is read as fast as it comes.
  static constexpr std::size_t gather_below_bytes = 512;

  // A line whose descriptor the program thread's waits watch.
  class HandedLine {
   public:
    // Program thread, inside drain(): the descriptor is readable. Returns how
    // many bytes it read.
    virtual std::size_t serve() = 0;
    // Any thread: the line's reader should look at the waker's state again.
    virtual void kick() = 0;

   protected:
    ~HandedLine() = default;
  };

  Waker();
  ~Waker();
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  // Any thread.
  void notify();
  // Readable while a notification is pending or a handed line has bytes (but
  // not while a wait gathers a line's bytes).
  int fd() const { return gathering_ ? event_fd_ : epoll_fd_; }
  // What a signal handler writes 8 bytes to, as notify() does.
  int notify_fd() const { return event_fd_; }
  // Program thread, before it waits on fd() for timeout_ms (-1: no limit);
  // returns the time-out to wait with: while the wait gathers, until the
  // gathering ends (a time-out of 0 stays 0).
  int begin_wait(int timeout_ms);
  // Program thread, after a wait (and wherever it clears pending notifications):
  // clears them and reads the handed lines that are readable.
  void drain();
  // Called by notify() as well, from the notifying thread. With a hook the
  // program thread waits elsewhere: the lines' readers read from then on.
  void set_hook(std::function<void()> hook);

  // Lines. add_line() and remove_line() from any thread but inside serve().
  void add_line(HandedLine& line, int fd);
  void remove_line(HandedLine& line, int fd);
  // Whether fd() watches the line's descriptor for input.
  void watch_line(HandedLine& line, int fd, bool on);
  // False once a hook is set: then nothing is handed over.
  [[nodiscard]] bool takes_lines() const { return takes_lines_; }
  // True between begin_wait() and drain().
  [[nodiscard]] bool program_waiting() const { return waiting_; }
  // Readable once the program thread has been out of any wait for busy_guard_ms.
  int guard_fd() const { return guard_fd_; }
  // A line's reader reads for the busy program thread (on) or hands back (off);
  // the next begin_wait() kicks the lines while any reader reads.
  void reader_took_over(bool on) { taken_over_ += on ? 1 : -1; }

 private:
  void kick_lines();

  int event_fd_;
  int epoll_fd_;
  int guard_fd_;
  std::mutex hook_mutex_;
  std::function<void()> hook_;
  std::mutex lines_mutex_;          // held while drain() serves lines and while one goes
  std::vector<HandedLine*> lines_;  // guarded by lines_mutex_
  bool guard_armed_ = false;        // guard_fd_ set since the last wait; guarded by lines_mutex_
  std::atomic<int> taken_over_{0};
  std::atomic<bool> has_lines_{false};
  std::atomic<bool> takes_lines_{true};
  std::atomic<bool> waiting_{false};
  // Program thread only.
  bool gathering_ = false;
  long long last_read_us_ = -1'000'000;     // when drain() last read a line
  long long earlier_read_us_ = -1'000'000;  // the read before
  bool last_read_gathered_ = false;         // the last read ended a gathering wait
  bool last_read_small_ = false;            // it brought fewer than gather_below_bytes
};

}  // namespace pc
