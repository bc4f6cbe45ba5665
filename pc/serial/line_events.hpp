#pragma once
// What a program's receive interrupt keeps of a line's loss and return: the
// reader thread notes them (LineHandler::on_line_lost / on_line_back), the
// program thread asks. The flags and the count are atomics; the reason is a
// string and sits under a mutex of its own, written before the flag is raised,
// so a reader who sees the loss also finds its reason.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace pc {

class LineEvents {
 public:
  // Reader thread. An empty reason is kept as "line lost".
  void note_lost(const std::string& reason);
  void note_back();

  // Program thread, on opening or closing a line: not lost (the count and the
  // reason stay, the return notice too).
  void clear_lost() { lost_.store(false); }

  // Lost now (noted, and not back since).
  [[nodiscard]] bool lost() const { return lost_.load(); }
  // Losses noted since construction, including ones already back.
  std::uint32_t losses() const { return losses_.load(); }
  // The last loss's reason, kept once the line is back; empty before any loss.
  std::string reason() const;
  // The reason once per loss: empty while not lost, and after it was taken.
  std::string take_reason();
  // True once after each return.
  [[nodiscard]] bool take_back_notice() { return back_.exchange(false); }

 private:
  std::atomic<bool> lost_{false};
  std::atomic<bool> back_{false};
  std::atomic<std::uint32_t> losses_{0};
  mutable std::mutex reason_mutex_;
  std::string reason_;  // guarded by reason_mutex_
};

}  // namespace pc
