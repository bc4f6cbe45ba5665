#include "skyvane/viewer_ring.hpp"

namespace skyvane {

bool ViewerRing::Store(std::uint8_t byte) {
  const std::uint16_t head = head_.load(std::memory_order_relaxed);
  // The slot at head is never read before head moves past it, so it may be
  // written even when the ring turns out to be full.
  storage_[head] = byte;
  const std::uint16_t next = Next(head);
  if (next == tail_.load(std::memory_order_acquire)) return false;
  head_.store(next, std::memory_order_release);
  return true;
}

bool ViewerRing::HasUnread() const {
  return head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed);
}

std::uint8_t ViewerRing::Take() {
  const std::uint16_t tail = tail_.load(std::memory_order_relaxed);
  const std::uint8_t byte = storage_[tail];
  tail_.store(Next(tail), std::memory_order_release);
  return byte;
}

std::uint16_t ViewerRing::UnreadCount() const {
  const int head = head_.load(std::memory_order_acquire);
  const int tail = tail_.load(std::memory_order_acquire);
  return static_cast<std::uint16_t>((head - tail + SizeBytes) % SizeBytes);
}

}  // namespace skyvane
