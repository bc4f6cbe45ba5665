#include "tnc/transfer/block_frame.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tnc/transfer/transfer_texts.hpp"

namespace {

using tnc::transfer::BlockBuffer;
using tnc::transfer::BlockReader;

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

// Pushes bytes; returns how many blocks completed.
int Feed(BlockReader& reader, std::string_view bytes) {
  int blocks = 0;
  for (char c : bytes) blocks += reader.Push(static_cast<std::uint8_t>(c)) ? 1 : 0;
  return blocks;
}

std::string Data(const BlockBuffer& block) {
  return {block.data.begin(), block.data.begin() + block.length};
}

TEST(BlockFrame, ThreeBytesTravelAsElevenAndComeBack) {
  BlockBuffer block;
  block.Assign(Bytes({1, 2, 3}));
  const std::string frame = tnc::transfer::FrameBlock(block);
  EXPECT_EQ(frame, Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 1, 2, 3, 6}));
  BlockReader reader;
  // Garbage before the preamble is skipped.
  EXPECT_EQ(Feed(reader, "xyz\r" + frame), 1);
  EXPECT_EQ(Data(reader.Block()), Bytes({1, 2, 3}));
  EXPECT_TRUE(reader.ChecksumGood());
  EXPECT_FALSE(reader.Block().HoldsAbort());
}

TEST(BlockFrame, FfInsideDataAndChecksumWrapDoNotDisturbTheFraming) {
  BlockBuffer block;
  block.Assign(Bytes({0xFF, 0xFF, 0x10, 0xFF}));
  const std::string frame = tnc::transfer::FrameBlock(block);
  EXPECT_EQ(static_cast<std::uint8_t>(frame.back()), (0xFF * 3 + 0x10) % 256);
  BlockReader reader;
  EXPECT_EQ(Feed(reader, frame + frame), 2);
  EXPECT_EQ(Data(reader.Block()), Bytes({0xFF, 0xFF, 0x10, 0xFF}));
  EXPECT_TRUE(reader.ChecksumGood());
  // One short preamble byte is still a preamble.
  reader.Start();
  EXPECT_EQ(Feed(reader, frame.substr(5)), 1);
  EXPECT_EQ(reader.Block().length, 4);
}

TEST(BlockFrame, ChecksumErrorAndAbortAreTold) {
  BlockReader reader;
  EXPECT_EQ(Feed(reader, Bytes({0xFF, 2, 'a', 'b', 0})), 1);
  EXPECT_FALSE(reader.ChecksumGood());
  BlockBuffer abort;
  abort.Assign(tnc::transfer::SenderAbortText);
  EXPECT_EQ(abort.length, 21);
  EXPECT_EQ(Feed(reader, tnc::transfer::FrameBlock(abort)), 1);
  EXPECT_TRUE(reader.Block().HoldsAbort());
}

TEST(BlockFrame, ALengthAboveTheBufferKeepsStepAndStoresNoMore) {
  std::string frame = Bytes({0xFF, 0xFF, 200});
  int sum = 0;
  for (int i = 0; i < 200; ++i) {
    frame += static_cast<char>(i);
    sum += i;
  }
  frame += static_cast<char>(sum % 256);
  BlockReader reader;
  EXPECT_EQ(Feed(reader, frame + Bytes({0xFF, 1, 9, 9})), 2);
  EXPECT_EQ(Data(reader.Block()), Bytes({9}));
  reader.Start();
  EXPECT_EQ(Feed(reader, frame), 1);
  EXPECT_EQ(reader.AnnouncedLength(), 200);
  EXPECT_EQ(reader.Block().length, BlockBuffer::Capacity);
  EXPECT_EQ(reader.Block().data[127], 127);
  EXPECT_TRUE(reader.ChecksumGood());
}

}  // namespace

// A data phase of `count` blocks as the sender frames it, its data full of FFh
// runs and of the full length byte (78h), which a reader finding its place again
// must not take for frames.
struct Stream {
  std::string data;
  std::vector<std::size_t> frame_at;  // where each block's frame begins
  std::string bytes;
};
Stream PlannedStream(std::size_t size) {
  Stream stream;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t run = i % 37;
    stream.data += static_cast<char>(run < 9 ? 0xFF : run < 12 ? 0x78 : (i * 13) & 0xFF);
  }
  for (std::size_t at = 0; at < size; at += 120) {
    BlockBuffer block;
    block.Assign(std::string_view(stream.data).substr(at, 120));
    stream.frame_at.push_back(stream.bytes.size());
    stream.bytes += tnc::transfer::FrameBlock(block);
  }
  return stream;
}

struct Got {
  std::string data;  // the blocks' bytes in order, lost ones as zeros
  std::vector<int> lost;
  std::vector<int> bad;  // checksum errors, lost ones not counted
  int blocks = 0;
};
Got Receive(BlockReader& reader, std::string_view bytes, int count) {
  Got got;
  auto take = [&] {
    ++got.blocks;
    got.data += Data(reader.Block());
    if (reader.Lost()) {
      got.lost.push_back(got.blocks);
    } else if (!reader.ChecksumGood()) {
      got.bad.push_back(got.blocks);
    }
  };
  for (const char c : bytes) {
    if (got.blocks == count) break;
    if (!reader.Push(static_cast<std::uint8_t>(c))) continue;
    take();
    while (got.blocks < count && reader.Next()) take();
  }
  return got;
}

TEST(BlockFrame, APlanOfBlocksFollowsTheSendersCut) {
  ASSERT_TRUE(tnc::transfer::BlockPlan::For(16002, 134));
  EXPECT_EQ(tnc::transfer::BlockPlan::For(16002, 134)->LengthOf(133), 120);
  EXPECT_EQ(tnc::transfer::BlockPlan::For(16002, 134)->LengthOf(134), 42);
  EXPECT_EQ(tnc::transfer::BlockPlan::For(240, 2)->LengthOf(2), 120);
  for (const auto& [size, count] : std::vector<std::pair<int, int>>{
           {16002, 133}, {16002, 135}, {0, 0}, {0, 1}, {240, 3}, {-5, 1}}) {
    EXPECT_FALSE(tnc::transfer::BlockPlan::For(size, count)) << size << " in " << count;
  }
}

// Each damage to the stream costs the block it hits and no other: the reader
// finds its place again at a later preamble, gives the damaged block out as
// lost (zeros of its length), and every later block is whole at its place.
TEST(BlockFrame, ADamagedFrameCostsOnlyItsOwnBlock) {
  constexpr std::size_t size = 1000;  // 8 full blocks and one of 40
  const Stream clean = PlannedStream(size);
  const int count = static_cast<int>(clean.frame_at.size());
  struct Damage {
    const char* what;
    int block;       // 1-based, the block hit
    std::size_t at;  // offset in that block's frame
    int change;      // XOR into the byte; 0 drops it; -1 doubles it
    std::vector<int> lost;
    std::vector<int> bad;
  };
  const std::vector<Damage> damages = {
      {"length byte changed", 3, 6, 0x01, {3}, {}},
      {"length byte made FFh", 3, 6, 0x87, {3}, {}},
      {"length byte dropped", 4, 6, 0, {4}, {}},
      {"middle preamble byte changed", 5, 2, 0x10, {}, {}},
      {"last preamble byte changed", 5, 5, 0x10, {}, {}},
      {"first preamble byte dropped", 2, 0, 0, {}, {}},
      {"data byte changed", 2, 40, 0x04, {}, {2}},
      {"data byte dropped", 2, 40, 0, {}, {2}},
      {"data byte doubled", 6, 40, -1, {}, {6}},
      {"checksum changed", 7, 127, 0x20, {}, {7}},
      {"first block's length changed", 1, 6, 0x02, {1}, {}},
      {"last full block's length changed", 8, 6, 0x40, {8}, {}},
  };
  const auto plan = tnc::transfer::BlockPlan::For(size, count);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::string bytes = clean.bytes;
    const std::size_t at = clean.frame_at[d.block - 1] + d.at;
    if (d.change == 0) {
      bytes.erase(at, 1);
    } else if (d.change < 0) {
      bytes.insert(at, 1, bytes[at]);
    } else {
      bytes[at] = static_cast<char>(bytes[at] ^ d.change);
    }
    BlockReader reader;
    reader.Begin(plan);
    const Got got = Receive(reader, "\r\ncmd:" + bytes, count);
    ASSERT_EQ(got.blocks, count);
    EXPECT_EQ(got.lost, d.lost);
    EXPECT_EQ(got.bad, d.bad);
    ASSERT_EQ(got.data.size(), size);
    for (int block = 1; block <= count; ++block) {
      const std::size_t from = (block - 1) * 120;
      const std::string want = std::find(d.lost.begin(), d.lost.end(), block) != d.lost.end()
                                   ? std::string(std::min<std::size_t>(120, size - from), '\0')
                                   : clean.data.substr(from, 120);
      const bool damaged = std::find(d.bad.begin(), d.bad.end(), block) != d.bad.end();
      if (!damaged) {
        EXPECT_EQ(got.data.substr(from, 120), want) << "block " << block;
      }
    }
  }
}

TEST(BlockFrame, TheSendersAbortIsSeenAlsoWhileTheReaderLooksForItsPlace) {
  const Stream clean = PlannedStream(1000);
  BlockBuffer abort;
  abort.Assign(tnc::transfer::SenderAbortText);
  // Block 3's length byte is damaged, and the abort block follows block 3.
  std::string bytes = clean.bytes.substr(0, clean.frame_at[3]) + tnc::transfer::FrameBlock(abort);
  bytes[clean.frame_at[2] + 6] ^= 0x08;
  BlockReader reader;
  reader.Begin(tnc::transfer::BlockPlan::For(1000, 9));
  int blocks = 0;
  bool aborted = false;
  for (const char c : bytes) {
    if (!reader.Push(static_cast<std::uint8_t>(c))) continue;
    do {
      ++blocks;
      aborted = reader.Block().HoldsAbort();
    } while (!aborted && reader.Next());
    if (aborted) break;
  }
  EXPECT_TRUE(aborted);
  EXPECT_EQ(blocks, 3);
  // Without a plan every frame is taken as announced, also a wrong length.
  reader.Begin(std::nullopt);
  std::string odd = clean.bytes.substr(0, clean.frame_at[1]);
  odd[6] = 100;
  EXPECT_EQ(Receive(reader, odd, 1).data.size(), 100u);
}
