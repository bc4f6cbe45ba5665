#pragma once
// The heap with a byte budget, so that running out of memory happens as on the
// PC. Blocks are laid out first-fit in paragraphs (16 bytes) over the budget, so
// total-free and largest-block answers show fragmentation as DOS programs saw it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace pc {

class Heap;

// A block taken from the heap; returned to it when destroyed.
class HeapBlock {
 public:
  HeapBlock() = default;
  HeapBlock(HeapBlock&& other) noexcept;
  HeapBlock& operator=(HeapBlock&& other) noexcept;
  ~HeapBlock();

  std::span<std::uint8_t> bytes() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }
  void release();

 private:
  friend class Heap;
  Heap* heap_ = nullptr;
  std::size_t offset_ = 0;
  std::size_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> data_;
};

class Heap {
 public:
  static constexpr std::size_t default_budget_bytes = 600 * 1024;
  // The budget is taken in whole paragraphs.
  explicit Heap(std::size_t budget_bytes = default_budget_bytes);
  // Blocks point back at their heap.
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // An empty block for 0 bytes or when the heap has no free run large enough.
  // The block's bytes start zeroed; it takes whole paragraphs of the budget.
  HeapBlock allocate(std::size_t size_bytes);
  std::size_t total_free() const;
  std::size_t largest_block() const;
  std::size_t budget() const { return budget_; }

 private:
  friend class HeapBlock;
  void free_run(std::size_t offset, std::size_t size_bytes);

  std::size_t budget_;
  struct Run {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<Run> free_runs_;  // sorted by offset, coalesced
};

}  // namespace pc
