#pragma once
// Waiting for a piece of work that must not hang, with a generous deadline
// rather than a timing: a loaded machine may be slow, never stuck.

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace testing_support {

// For a close that must not wait on its peer.
inline constexpr std::chrono::seconds CloseDeadline{30};

// Runs work on a thread of its own; true when it ended within deadline. Then
// release runs (late or not), which must let a held work end, and the thread
// is joined before returning.
inline bool FinishesWithin(std::chrono::seconds deadline, const std::function<void()>& work,
                           const std::function<void()>& release) {
  std::packaged_task<void()> task(work);
  std::future<void> ended = task.get_future();
  std::thread worker(std::move(task));
  const bool in_time = ended.wait_for(deadline) == std::future_status::ready;
  release();
  worker.join();
  return in_time;
}

}  // namespace testing_support
