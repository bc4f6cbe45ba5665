// The transfer's block reader on a stream from the other station: arbitrary
// bytes (noise, FFh runs, cut-off frames) with whole frames of blocks taken from
// the input spliced in. Input: runs of [kind, length, bytes...]; kind bit 0 set
// makes the bytes a block, sent framed as the sender frames it; clear sends them
// as they are.
//
// Checks: a block framed by FrameBlock and sent while the reader hunts comes
// out whole (its bytes, its length, a good checksum) exactly at its last byte,
// and nothing completes before it; every completed block keeps at most 128 bytes
// and exactly the announced length up to that.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tnc/transfer/block_frame.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "block_stream: %s (%zu)\n", what, detail);
  std::abort();
}

void CheckCompleted(const tnc::transfer::BlockReader& reader) {
  const tnc::transfer::BlockBuffer& block = reader.Block();
  if (block.length > tnc::transfer::BlockBuffer::Capacity)
    fail("block past its buffer", block.length);
  const std::size_t kept =
      std::min<std::size_t>(reader.AnnouncedLength(), tnc::transfer::BlockBuffer::Capacity);
  if (block.length != kept) fail("kept length not the announced one", block.length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tnc::transfer::BlockReader reader;
  reader.Start();
  std::size_t at = 0;
  bool just_completed = false;  // a reader after a block hunts for the next one
  while (at + 2 <= size) {
    const bool framed = (data[at] & 1) != 0;
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    const std::string bytes(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    if (!framed) {
      for (const char c : bytes) {
        just_completed = reader.Push(static_cast<std::uint8_t>(c));
        if (just_completed) CheckCompleted(reader);
      }
      continue;
    }
    tnc::transfer::BlockBuffer block;
    block.Assign(bytes);
    const std::string frame = tnc::transfer::FrameBlock(block);
    // Only a reader that is hunting owes us this block: one inside another frame
    // takes the bytes as that frame's.
    const bool owed = reader.Waiting() || just_completed;
    for (std::size_t i = 0; i < frame.size(); ++i) {
      const bool done = reader.Push(static_cast<std::uint8_t>(frame[i]));
      just_completed = done;
      if (done) CheckCompleted(reader);
      if (!owed) continue;
      if (done != (i + 1 == frame.size())) fail("block completed at the wrong byte", i);
    }
    if (!owed) continue;
    const tnc::transfer::BlockBuffer& got = reader.Block();
    if (got.length != block.length) fail("block length changed", got.length);
    if (!std::equal(got.Bytes().begin(), got.Bytes().end(), block.Bytes().begin()))
      fail("block bytes changed", got.length);
    if (!reader.ChecksumGood()) fail("good block with a bad checksum", got.length);
  }
  return 0;
}
