/*
 * Builds the framed blocks a sender puts out and picks them back out of a byte stream that may
 * lose or damage bytes. Push() runs one byte through Step(), whose states follow a frame from
 * preamble to checksum; finished and lost blocks queue in decided_, and Next() hands them out in
 * order. With a plan, base_ and next_ say where a length byte belongs; when one does not fit,
 * Rescan() searches the bytes gathered in window_ for a later planned frame or the abort mark.
 * Begin() must open each data phase, since Start() keeps the count and places.
 */
#include "tnc/transfer/block_frame.hpp"

#include <algorithm>

#include "tnc/transfer/transfer_texts.hpp"

namespace tnc::transfer {

void BlockBuffer::Assign(std::string_view bytes) {
  length = static_cast<std::uint8_t>(std::min(bytes.size(), Capacity));
  std::copy_n(bytes.begin(), length, data.begin());
}

void BlockBuffer::Append(std::uint8_t byte) {
  if (length < Capacity) data[length++] = byte;
}

bool BlockBuffer::HoldsAbort() const {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), length);
  return text.find(AbortMark) != std::string_view::npos;
}

std::uint8_t BlockChecksum(std::span<const std::uint8_t> data) {
  std::uint8_t sum = 0;
  for (const std::uint8_t byte : data) sum = static_cast<std::uint8_t>(sum + byte);
  return sum;
}

std::string FrameBlock(const BlockBuffer& block) {
  std::string bytes(PreambleBytes, static_cast<char>(PreambleByte));
  bytes += static_cast<char>(block.length);
  for (const std::uint8_t byte : block.Bytes()) bytes += static_cast<char>(byte);
  bytes += static_cast<char>(BlockChecksum(block.Bytes()));
  return bytes;
}

std::optional<BlockPlan> BlockPlan::For(std::int32_t size, std::int32_t count) {
  if (count < 1 || size < 1) return std::nullopt;
  // Widened first because the product can pass 32 bits. For size 250 and count 3, 240 bytes come
  // before the last block, which gets 10; count 2 is refused because 250 is over 240.
  const std::int64_t before_last = static_cast<std::int64_t>(count - 1) * FullLength;
  if (size <= before_last || size > before_last + FullLength) return std::nullopt;
  BlockPlan plan;
  plan.count_ = count;
  plan.last_ = static_cast<std::uint8_t>(size - before_last);
  return plan;
}

namespace {
// How far from its planned place a frame is still taken as that block's: bytes
// lost or doubled since the last good frame.
constexpr std::int64_t PlaceTolerance = 24;
}  // namespace

void BlockReader::Begin(std::optional<BlockPlan> plan) {
  *this = BlockReader{};
  plan_ = plan;
}

void BlockReader::Start() {
  state_ = State::Hunting;
  window_.clear();
  decided_.clear();
}

bool BlockReader::Next() {
  if (decided_.empty()) return false;
  current_ = decided_.front();
  decided_.pop_front();
  return true;
}

bool BlockReader::Push(std::uint8_t byte) {
  Step(byte, received_++);
  return Next();
}

void BlockReader::Step(std::uint8_t byte, std::int64_t at) {
  switch (state_) {
    case State::Hunting:
      // Anything before the first preamble byte is skipped.
      if (byte == PreambleByte) {
        if (!first_ff_) first_ff_ = at;
        state_ = State::Preamble;
      }
      return;
    case State::Preamble:
      // Any further FFh is swallowed, so the first other byte is the length, however many preamble
      // bytes were lost or added, as long as one arrived.
      if (byte != PreambleByte) BeginFrame(byte, at);
      return;
    case State::Data:
      // A length above the buffer's keeps the frame in step but stores no more.
      block_.Append(byte);
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      if (++taken_ == announced_) state_ = State::Checksum;
      return;
    case State::Checksum:
      FinishFrame();
      // FinishFrame() queues lost blocks first and this frame last, so back() is this one.
      decided_.back().good = byte == sum_;
      state_ = State::Hunting;
      return;
    case State::Resync:
      window_.push_back(static_cast<char>(byte));
      Rescan();
      return;
  }
}

std::int32_t BlockReader::NumberAt(std::int64_t at) const {
  if (!base_) return 0;
  // Half a frame is added to round to the nearest place. With base_ 6 and at 130, 124 + 64 = 188,
  // and 188 / 128 + 1 gives block 2, whose place is 134.
  const std::int64_t from_first = at - *base_ + BlockPlan::FullFrame / 2;
  if (from_first < 0) return 0;
  const std::int64_t number = from_first / BlockPlan::FullFrame + 1;
  return number > plan_->Count() ? 0 : static_cast<std::int32_t>(number);
}

std::int64_t BlockReader::PlaceOf(std::int32_t number) const {
  return *base_ + (number - 1) * BlockPlan::FullFrame;
}

std::int32_t BlockReader::PlannedHere(std::uint8_t length, std::int64_t at,
                                      bool after_preamble) const {
  const std::int32_t number = NumberAt(at);
  // A result of 0 from NumberAt() stops here, since next_ is never below 1; so base_ is set
  // whenever PlaceOf() is reached.
  if (number < next_ || length != plan_->LengthOf(number)) return 0;
  const std::int64_t off = at - PlaceOf(number);
  // Right after a preamble byte a little off its place; elsewhere only exactly there.
  if (off == 0 || (after_preamble && off >= -PlaceTolerance && off <= PlaceTolerance))
    return number;
  return 0;
}

void BlockReader::BeginFrame(std::uint8_t length, std::int64_t at) {
  frame_number_ = next_;
  if (plan_ && next_ <= plan_->Count()) {
    // Before the first frame, or more than 24 bytes off, no place fits; the length planned for the
    // next block is then enough to accept the frame.
    const std::int32_t placed = PlannedHere(length, at, true);
    if (placed != 0) {
      frame_number_ = placed;
    } else if (length != plan_->LengthOf(next_)) {
      EnterResync(at);
      return;
    }
    // Anchored anew at each accepted frame, so small slips do not add up.
    base_ = at - (frame_number_ - 1) * BlockPlan::FullFrame;
  }
  announced_ = length;
  block_.length = 0;
  taken_ = 0;
  sum_ = 0;
  state_ = announced_ == 0 ? State::Checksum : State::Data;
}

void BlockReader::FinishFrame() {
  // Without a plan frame_number_ equals next_, so nothing is queued and the plan is not touched.
  QueueLost(next_, frame_number_);
  Decided& decided = decided_.emplace_back();
  decided.block = block_;
  decided.announced = announced_;
  next_ = frame_number_ + 1;
}

void BlockReader::QueueLost(std::int32_t from, std::int32_t to) {
  for (std::int32_t number = from; number < to; ++number) {
    Decided& lost = decided_.emplace_back();
    lost.block.length = plan_->LengthOf(number);
    lost.announced = lost.block.length;
    lost.lost = true;
  }
}

void BlockReader::EnterResync(std::int64_t at) {
  if (!base_) {
    // No frame yet to go by: block 1 belongs after the first preamble.
    const std::int64_t first =
        first_ff_ ? *first_ff_ + static_cast<std::int64_t>(PreambleBytes) : at;
    base_ = first;
  }
  window_.clear();
  window_at_ = at + 1;
  scan_ = 0;
  state_ = State::Resync;
}

void BlockReader::Rescan() {
  // The sender's abort block is taken wherever it shows.
  if (const std::size_t mark = window_.find(AbortMark); mark != std::string::npos) {
    Decided& abort = decided_.emplace_back();
    abort.block.Assign(std::string_view(window_).substr(mark));
    abort.announced = abort.block.length;
    // The abort takes a block's number too; its good flag stays false, as no checksum was
    // compared.
    ++next_;
    window_.clear();
    state_ = State::Hunting;
    return;
  }
  while (scan_ < window_.size()) {
    const std::size_t i = scan_;
    const std::int64_t at = window_at_ + static_cast<std::int64_t>(i);
    const bool after_preamble = i > 0 && static_cast<std::uint8_t>(window_[i - 1]) == PreambleByte;
    const std::int32_t number =
        PlannedHere(static_cast<std::uint8_t>(window_[i]), at, after_preamble);
    if (number == 0) {
      ++scan_;
      continue;
    }
    const std::size_t length = plan_->LengthOf(number);
    if (window_.size() < i + length + 2) break;  // the rest of the frame is still to come
    const auto* data = reinterpret_cast<const std::uint8_t*>(window_.data()) + i + 1;
    if (BlockChecksum({data, length}) != static_cast<std::uint8_t>(window_[i + length + 1])) {
      ++scan_;
      continue;
    }
    // Found: the blocks between are lost, this one is whole.
    frame_number_ = number;
    block_.Assign(std::string_view(window_).substr(i + 1, length));
    announced_ = static_cast<std::uint8_t>(length);
    FinishFrame();
    decided_.back().good = true;
    base_ = at - (number - 1) * BlockPlan::FullFrame;
    // Bytes already gathered behind the found frame run through Step() again with their own
    // places. They are copied first because that may enter a resync and refill window_.
    const std::string rest = window_.substr(i + length + 2);
    const std::int64_t rest_at = at + static_cast<std::int64_t>(length) + 2;
    window_.clear();
    state_ = State::Hunting;
    for (std::size_t k = 0; k < rest.size(); ++k) {
      Step(static_cast<std::uint8_t>(rest[k]), rest_at + static_cast<std::int64_t>(k));
    }
    return;
  }
  // Bytes no frame can begin at any more go; the last few stay for the abort mark.
  std::size_t drop = scan_ > 0 ? scan_ - 1 : 0;
  // A mark can be cut off one byte short of its end, so that many bytes stay; the byte before
  // scan_ stays too, for the look back at a preamble.
  const std::size_t keep = AbortMark.size() - 1;
  drop = std::min(drop, window_.size() > keep ? window_.size() - keep : 0);
  window_.erase(0, drop);
  window_at_ += static_cast<std::int64_t>(drop);
  scan_ -= drop;
}

}  // namespace tnc::transfer
