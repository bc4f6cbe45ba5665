#pragma once
// Framed blocks of the data phase: six FFh, the length, the data, and an 8-bit
// additive checksum of the data. BlockReader takes the received bytes one at a
// time and says when a block is complete.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tnc::transfer {

// A block's data: a length byte and at most 128 data bytes.
struct BlockBuffer {
  static constexpr std::size_t Capacity = 128;
  std::uint8_t length = 0;
  std::array<std::uint8_t, Capacity> data{};

  std::span<const std::uint8_t> Bytes() const { return {data.data(), length}; }
  // Replaces the contents with bytes (cut to the capacity).
  void Assign(std::string_view bytes);
  // Appends one byte; false (nothing stored) when full.
  bool Append(std::uint8_t byte);
  bool HoldsAbort() const;
};

inline constexpr std::uint8_t PreambleByte = 0xFF;
inline constexpr std::size_t PreambleBytes = 6;

std::uint8_t BlockChecksum(std::span<const std::uint8_t> data);
// The block as it goes out.
std::string FrameBlock(const BlockBuffer& block);

class BlockReader {
 public:
  // Forgets any block under way: the next FFh starts one.
  void Start();
  // One received byte; true when it completed a block (then Block() and the
  // checks below describe it until the next Start or Push).
  bool Push(std::uint8_t byte);

  const BlockBuffer& Block() const { return block_; }
  // The length byte as announced; only the first 128 data bytes are kept.
  std::uint8_t AnnouncedLength() const { return announced_; }
  bool ChecksumGood() const { return received_sum_ == sum_; }
  bool Waiting() const { return state_ == State::Hunting; }

 private:
  enum class State { Hunting, Preamble, Data, Checksum, Complete };
  State state_ = State::Hunting;
  BlockBuffer block_;
  std::uint8_t announced_ = 0;
  std::uint8_t taken_ = 0;
  std::uint8_t sum_ = 0;
  std::uint8_t received_sum_ = 0;
};

}  // namespace tnc::transfer
