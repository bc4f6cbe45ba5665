/*
 * Hands out zeroed host memory and accounts for it as offsets in a budget of whole paragraphs.
 * Heap::allocate cuts the front off the lowest free run that fits, and a block gives the same
 * rounded size back through free_run when it is released, assigned over or destroyed. The offsets
 * never address the bytes; they only keep the gaps between live blocks measurable. The heap must
 * outlive its blocks, which hold a plain pointer to it.
 */
#include "pc/dos/heap.hpp"

#include <algorithm>
#include <utility>

namespace pc {

namespace {
constexpr std::size_t paragraph_bytes = 16;

// Returns bytes, not a count of paragraphs: 1 gives 16, 16 stays 16, 17 gives 32.
constexpr std::size_t paragraphs_for(std::size_t size_bytes) {
  return (size_bytes + paragraph_bytes - 1) / paragraph_bytes * paragraph_bytes;
}
}  // namespace

HeapBlock::HeapBlock(HeapBlock&& other) noexcept
    : heap_(std::exchange(other.heap_, nullptr)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)),
      data_(std::move(other.data_)) {}

HeapBlock& HeapBlock::operator=(HeapBlock&& other) noexcept {
  if (this != &other) {
    release();
    heap_ = std::exchange(other.heap_, nullptr);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    data_ = std::move(other.data_);
  }
  return *this;
}

HeapBlock::~HeapBlock() {
  release();
}

void HeapBlock::release() {
  // size_ is the size asked for, so it is rounded again: a 20-byte block took 32 bytes and returns
  // 32.
  if (heap_ != nullptr && data_ != nullptr) heap_->free_run(offset_, paragraphs_for(size_));
  heap_ = nullptr;
  offset_ = 0;
  size_ = 0;
  data_.reset();
}

Heap::Heap(std::size_t budget_bytes) : budget_(budget_bytes / paragraph_bytes * paragraph_bytes) {
  if (budget_ > 0) free_runs_.push_back({0, budget_});
}

HeapBlock Heap::allocate(std::size_t size_bytes) {
  HeapBlock block;
  // Also keeps the rounding below from overflowing on huge sizes.
  if (size_bytes == 0 || size_bytes > budget_) return block;
  const std::size_t needed = paragraphs_for(size_bytes);
  const auto run = std::find_if(free_runs_.begin(), free_runs_.end(),
                                [needed](const Run& r) { return r.size >= needed; });
  if (run == free_runs_.end()) return block;
  block.heap_ = this;
  block.offset_ = run->offset;
  block.size_ = size_bytes;
  // If this throws, the free run is still untouched, and block has no data_ and so returns
  // nothing.
  block.data_ = std::make_unique<std::uint8_t[]>(size_bytes);
  run->offset += needed;
  run->size -= needed;
  if (run->size == 0) free_runs_.erase(run);
  return block;
}

std::size_t Heap::total_free() const {
  std::size_t total = 0;
  for (const Run& run : free_runs_) total += run.size;
  return total;
}

std::size_t Heap::largest_block() const {
  std::size_t largest = 0;
  for (const Run& run : free_runs_) largest = std::max(largest, run.size);
  return largest;
}

void Heap::free_run(std::size_t offset, std::size_t size_bytes) {
  auto next = std::lower_bound(free_runs_.begin(), free_runs_.end(), offset,
                               [](const Run& r, std::size_t o) { return r.offset < o; });
  next = free_runs_.insert(next, Run{offset, size_bytes});
  // Coalesce with the following run, then with the preceding one.
  if (auto after = next + 1;
      after != free_runs_.end() && next->offset + next->size == after->offset) {
    next->size += after->size;
    free_runs_.erase(after);
  }
  // With runs {0,16} and {48,16}, freeing {16,32} first grows to {16,48}, then joins into {0,64}.
  if (next != free_runs_.begin()) {
    auto before = next - 1;
    if (before->offset + before->size == next->offset) {
      before->size += next->size;
      free_runs_.erase(next);
    }
  }
}

}  // namespace pc
