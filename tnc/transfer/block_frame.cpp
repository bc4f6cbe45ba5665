#include "tnc/transfer/block_frame.hpp"

#include <algorithm>

#include "tnc/transfer/transfer_texts.hpp"

namespace tnc::transfer {

void BlockBuffer::Assign(std::string_view bytes) {
  length = static_cast<std::uint8_t>(std::min(bytes.size(), Capacity));
  std::copy_n(bytes.begin(), length, data.begin());
}

bool BlockBuffer::Append(std::uint8_t byte) {
  if (length >= Capacity) return false;
  data[length++] = byte;
  return true;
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

void BlockReader::Start() {
  state_ = State::Hunting;
}

bool BlockReader::Push(std::uint8_t byte) {
  switch (state_) {
    case State::Complete:
    case State::Hunting:
      // Anything before the first preamble byte is skipped.
      state_ = byte == PreambleByte ? State::Preamble : State::Hunting;
      return false;
    case State::Preamble:
      if (byte == PreambleByte) return false;
      announced_ = byte;
      block_.length = 0;
      taken_ = 0;
      sum_ = 0;
      state_ = announced_ == 0 ? State::Checksum : State::Data;
      return false;
    case State::Data:
      // A length above the buffer's keeps the frame in step but stores no more.
      block_.Append(byte);
      sum_ = static_cast<std::uint8_t>(sum_ + byte);
      if (++taken_ == announced_) state_ = State::Checksum;
      return false;
    case State::Checksum:
      received_sum_ = byte;
      state_ = State::Complete;
      return true;
  }
  return false;
}

}  // namespace tnc::transfer
