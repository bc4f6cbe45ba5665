#pragma once
// The viewer's receive ring: 2048 bytes filled by the line's reader thread and
// emptied by the program thread. The writer never lets head catch up with tail,
// so at most 2047 bytes wait and a byte that finds the ring full is dropped.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace skyvane {

class ViewerRing {
 public:
  static constexpr std::uint16_t SizeBytes = 2048;

  // Reader thread: stores the byte at head; false when the ring was full and it was dropped.
  bool Store(std::uint8_t byte);

  // Program thread.
  bool HasUnread() const;
  // The oldest unread byte; call only when HasUnread().
  std::uint8_t Take();
  std::uint16_t UnreadCount() const;

  std::uint16_t Head() const { return head_.load(); }
  std::uint16_t Tail() const { return tail_.load(); }

 private:
  static std::uint16_t Next(std::uint16_t index) {
    return static_cast<std::uint16_t>((index + 1) % SizeBytes);
  }

  std::array<std::uint8_t, SizeBytes> storage_{};
  std::atomic<std::uint16_t> head_{0};  // written only by Store
  std::atomic<std::uint16_t> tail_{0};  // written only by Take
};

}  // namespace skyvane
