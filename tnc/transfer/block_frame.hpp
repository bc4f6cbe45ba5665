#pragma once
// Framed blocks of the data phase: six FFh, the length, the data, and an 8-bit
// additive checksum of the data. BlockReader takes the received bytes one at a
// time and says when a block is complete, or lost.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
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
  // Appends one byte; nothing is stored when full.
  void Append(std::uint8_t byte);
  [[nodiscard]] bool HoldsAbort() const;
};

inline constexpr std::uint8_t PreambleByte = 0xFF;
inline constexpr std::size_t PreambleBytes = 6;

std::uint8_t BlockChecksum(std::span<const std::uint8_t> data);
// The block as it goes out.
std::string FrameBlock(const BlockBuffer& block);

// How a sender cuts its data into blocks: 120 bytes each, the rest in the last.
class BlockPlan {
 public:
  static constexpr std::uint8_t FullLength = 120;
  // A whole frame of a full block: preamble, length, data, checksum.
  static constexpr std::int64_t FullFrame = PreambleBytes + FullLength + 2;

  // The plan when count such blocks hold size exactly (the last one 1 to 120
  // bytes); nothing for any other announcement.
  static std::optional<BlockPlan> For(std::int32_t size, std::int32_t count);
  std::int32_t Count() const { return count_; }
  // The length of block number (1 to Count()).
  std::uint8_t LengthOf(std::int32_t number) const { return number == count_ ? last_ : FullLength; }

 private:
  std::int32_t count_ = 0;
  std::uint8_t last_ = 0;
};

class BlockReader {
 public:
  // A new data phase. With a plan the reader knows each block's length and where
  // its frame belongs in the stream, so after a damaged frame (a length byte, a
  // preamble byte, or bytes lost) it finds its place again at a later preamble
  // and gives the blocks in between out as lost; without one it takes every
  // frame as it comes.
  void Begin(std::optional<BlockPlan> plan);
  // Forgets any block under way: the next FFh starts one.
  void Start();
  // One received byte; true when the next block is decided (then Block() and the
  // checks below describe it until the next Start, Push or Next).
  [[nodiscard]] bool Push(std::uint8_t byte);
  // A block decided without more bytes: those found lost along with the frame the
  // reader found its place again at. True when one was taken.
  [[nodiscard]] bool Next();

  const BlockBuffer& Block() const { return current_.block; }
  // The length byte as announced; only the first 128 data bytes are kept.
  std::uint8_t AnnouncedLength() const { return current_.announced; }
  [[nodiscard]] bool ChecksumGood() const { return current_.good; }
  // The block's frame was never found: Block() holds zeros of its planned length.
  [[nodiscard]] bool Lost() const { return current_.lost; }
  [[nodiscard]] bool Waiting() const { return state_ == State::Hunting && decided_.empty(); }

 private:
  enum class State { Hunting, Preamble, Data, Checksum, Resync };
  struct Decided {
    BlockBuffer block;
    std::uint8_t announced = 0;
    bool good = false;
    bool lost = false;
  };
  // A received byte with its place in the stream since Begin.
  void Step(std::uint8_t byte, std::int64_t at);
  void BeginFrame(std::uint8_t length, std::int64_t at);
  void FinishFrame();
  // The planned block whose length byte belongs at, given the frames found so
  // far; 0 when none does.
  std::int32_t NumberAt(std::int64_t at) const;
  std::int64_t PlaceOf(std::int32_t number) const;
  // Whether a length byte at belongs to a planned block not yet decided; which.
  std::int32_t PlannedHere(std::uint8_t length, std::int64_t at, bool after_preamble) const;
  void EnterResync(std::int64_t at);
  void Rescan();
  void QueueLost(std::int32_t from, std::int32_t to);

  State state_ = State::Hunting;
  std::optional<BlockPlan> plan_;
  std::int64_t received_ = 0;         // bytes since Begin
  std::int32_t next_ = 1;             // the number of the next block to decide
  std::optional<std::int64_t> base_;  // where block 1's length byte is (or would be)
  std::optional<std::int64_t> first_ff_;
  std::int32_t frame_number_ = 0;  // the block the frame under way is taken as
  BlockBuffer block_;
  std::uint8_t announced_ = 0;
  std::uint8_t taken_ = 0;
  std::uint8_t sum_ = 0;
  // Finding the place again: the bytes after the damage, from window_at_.
  std::string window_;
  std::int64_t window_at_ = 0;
  std::size_t scan_ = 0;
  std::deque<Decided> decided_;
  Decided current_;
};

}  // namespace tnc::transfer
