#pragma once
// A receive ring between a line's reader thread (the one producer, at head) and
// the program thread (the one consumer, at tail). Empty when head equals tail;
// the producer never lets head catch up with tail, so at most Size - 1 bytes
// wait and what finds the ring full is dropped. Head is published with release
// after the bytes are stored and read with acquire before they are taken; tail
// likewise the other way. Each index has a cache line of its own so the two
// threads do not pull one line back and forth.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace pc {

template <std::uint16_t Size>
class ReceiveRing {
 public:
  static constexpr std::uint16_t size_bytes = Size;

  // Reader thread: stores the byte at head; false when the ring was full and it
  // was dropped.
  [[nodiscard]] bool store(std::uint8_t byte) {
    const std::uint16_t head = head_.load(std::memory_order_relaxed);
    // The slot at head is never read before head moves past it, so it may be
    // written even when the ring turns out to be full.
    storage_[head] = byte;
    const auto next = advanced(head, 1);
    if (next == tail_.load(std::memory_order_acquire)) return false;
    head_.store(next, std::memory_order_release);
    return true;
  }
  // Reader thread: stores as much of the run as fits, from its start; returns
  // how many bytes were stored (the rest is dropped).
  std::size_t store_run(std::span<const std::uint8_t> bytes) {
    const std::uint16_t head = head_.load(std::memory_order_relaxed);
    const std::uint16_t unread = between(head, tail_.load(std::memory_order_acquire));
    const std::size_t stored = std::min<std::size_t>(bytes.size(), Size - 1 - unread);
    if (stored == 0) return 0;
    const std::size_t first = std::min<std::size_t>(stored, Size - head);
    std::memcpy(storage_.data() + head, bytes.data(), first);
    std::memcpy(storage_.data(), bytes.data() + first, stored - first);
    head_.store(advanced(head, stored), std::memory_order_release);
    return stored;
  }

  // Program thread.
  [[nodiscard]] bool has_unread() const {
    return head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed);
  }
  // The oldest unread byte; call only when has_unread().
  std::uint8_t take() {
    const std::uint16_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint8_t byte = storage_[tail];
    tail_.store(advanced(tail, 1), std::memory_order_release);
    return byte;
  }
  // The oldest unread bytes that lie in one piece, at most max_bytes, left in the ring.
  std::span<const std::uint8_t> peek_run(std::size_t max_bytes) const {
    const std::uint16_t tail = tail_.load(std::memory_order_relaxed);
    const std::uint16_t unread = between(head_.load(std::memory_order_acquire), tail);
    const std::size_t n = std::min<std::size_t>({max_bytes, unread, std::size_t{Size} - tail});
    return {storage_.data() + tail, n};
  }
  // Takes the first n bytes of the last peek_run.
  void take_run(std::size_t n) {
    if (n == 0) return;
    const std::uint16_t tail = tail_.load(std::memory_order_relaxed);
    tail_.store(advanced(tail, n), std::memory_order_release);
  }
  // Derived from head and tail, so it always equals the bytes between them.
  std::uint16_t unread_count() const {
    return between(head_.load(std::memory_order_acquire), tail_.load(std::memory_order_acquire));
  }

  // Empties the ring (head to tail). Only with the reader thread kept out: under
  // the line's handler lock, or with no line.
  void drop_unread() { head_.store(tail_.load()); }
  // Both indices to 0. Only while no reader thread runs.
  void reset() {
    head_.store(0);
    tail_.store(0);
  }

  std::uint16_t head() const { return head_.load(); }
  std::uint16_t tail() const { return tail_.load(); }

 private:
  static constexpr std::size_t cache_line = 64;

  static std::uint16_t between(std::uint16_t head, std::uint16_t tail) {
    return static_cast<std::uint16_t>((head + Size - tail) % Size);
  }
  static std::uint16_t advanced(std::uint16_t index, std::size_t n) {
    return static_cast<std::uint16_t>((index + n) % Size);
  }

  std::array<std::uint8_t, Size> storage_{};
  alignas(cache_line) std::atomic<std::uint16_t> head_{0};  // written by the reader thread
  alignas(cache_line) std::atomic<std::uint16_t> tail_{0};  // written by the program thread
};

}  // namespace pc
