#include "pc/serial/line_events.hpp"

#include <utility>

namespace pc {

void LineEvents::note_lost(const std::string& reason) {
  {
    std::lock_guard lock(reason_mutex_);
    reason_ = reason.empty() ? "line lost" : reason;
  }
  lost_.store(true);
  losses_.fetch_add(1);
}

void LineEvents::note_back() {
  lost_.store(false);
  back_.store(true);
}

std::string LineEvents::reason() const {
  std::lock_guard lock(reason_mutex_);
  return reason_;
}

std::string LineEvents::take_reason() {
  if (!lost_.load()) return {};
  std::lock_guard lock(reason_mutex_);
  return std::exchange(reason_, std::string{});
}

}  // namespace pc
