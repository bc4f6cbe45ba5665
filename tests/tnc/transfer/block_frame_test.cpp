#include "tnc/transfer/block_frame.hpp"

#include <gtest/gtest.h>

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
