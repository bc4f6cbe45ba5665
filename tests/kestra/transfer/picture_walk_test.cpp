/*
 * Checks that cutting a picture into blocks and placing blocks back follow the same byte order.
 * CutIntoBlocks moves a ScanPosition through the image and adds the two numbers at the end;
 * PlaceBlock moves a position of its own. The position carries over from call to call, so blocks
 * must be placed in order and each picture needs a fresh one.
 */
#include "kestra/transfer/picture_walk.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "picture/picture_stream.hpp"
#include "tnc/transfer/transfer_header.hpp"

namespace {

using kestra::ScanPosition;
using tnc::transfer::BlockBuffer;

picture::PictureBytes Numbered() {
  picture::PictureBytes pix{};
  // The i / 251 term breaks the repeat every 256 bytes: offset 0 gives 0 but offset 256 gives 1,
  // so a byte taken from the wrong page is noticed.
  for (std::size_t i = 0; i < pix.size(); ++i) pix[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return pix;
}

// The sender's way of cutting a picture into blocks.
std::vector<BlockBuffer> CutIntoBlocks(const picture::PictureBytes& pix) {
  std::vector<BlockBuffer> blocks;
  ScanPosition walk;
  BlockBuffer block;
  for (bool done = false; !done;) {
    const kestra::PictureByte next = kestra::NextPictureByte(walk, pix);
    // The flag comes together with the last image byte, which still has to be appended.
    done = next.done;
    block.Append(next.byte);
    if (block.length == tnc::transfer::TransferHeader::BlockData) {
      blocks.push_back(block);
      block.length = 0;
    }
  }
  // 133 full blocks take 15960 of the 16000 image bytes; the remaining 40 and these two make the
  // last block's 42.
  block.Append(pix[picture::colour_byte]);
  block.Append(pix[picture::palette_byte]);
  blocks.push_back(block);
  return blocks;
}

TEST(PictureWalk, APictureIs134BlocksInStreamOrder) {
  const picture::PictureBytes pix = Numbered();
  const std::vector<BlockBuffer> blocks = CutIntoBlocks(pix);
  ASSERT_EQ(blocks.size(), 134u);
  std::vector<std::uint8_t> sent;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    EXPECT_EQ(blocks[i].length, i < 133 ? 120 : 42) << "block " << i + 1;
    sent.insert(sent.end(), blocks[i].Bytes().begin(), blocks[i].Bytes().end());
  }
  const picture::PictureStream stream = picture::picture_stream(pix);
  EXPECT_EQ(sent, std::vector<std::uint8_t>(stream.begin(), stream.end()));
  // A second walk from a reset position starts at byte 0 again.
  EXPECT_EQ(CutIntoBlocks(pix)[0].data[0], pix[0]);
}

TEST(PictureWalk, PlacedBlocksRebuildThePictureAndPaintOnlyTheImage) {
  const picture::PictureBytes pix = Numbered();
  picture::PictureBytes received{};
  std::array<std::uint8_t, picture::picture_bytes> screen{};
  ScanPosition walk;
  for (const BlockBuffer& block : CutIntoBlocks(pix))
    kestra::PlaceBlock(block, walk, received, screen);
  for (std::size_t i = 0; i < pix.size(); ++i) {
    // Each bank starts with half the image, 8000 bytes; what follows up to the next bank is a gap
    // that stays zero except for the two numbers.
    const bool image = (i % picture::odd_bank_offset) < picture::stream_image_bytes / 2;
    const bool numbers = i == picture::colour_byte || i == picture::palette_byte;
    ASSERT_EQ(received[i], image || numbers ? pix[i] : 0) << "offset " << i;
    ASSERT_EQ(screen[i], image ? pix[i] : 0) << "offset " << i;
  }
}

TEST(PictureWalk, MoreDataThanAPictureHoldsStaysInTheGapAfterTheEvenLines) {
  picture::PictureBytes received{};
  ScanPosition walk;
  BlockBuffer block;
  block.Assign(std::string(120, '\x5A'));
  // 200 blocks: 24000 bytes, 8000 more than the image.
  for (int i = 0; i < 200; ++i) kestra::PlaceBlock(block, walk, received, {});
  // A different value shows whether late data still lands anywhere: the check below finds no 0x11
  // at all.
  block.Assign(std::string(120, '\x11'));
  kestra::PlaceBlock(block, walk, received, {});
  // Everything up to the odd bank is filled, the odd bank's own gap stays empty.
  for (std::size_t i = 0; i < received.size(); ++i) {
    const bool odd_gap = i >= picture::odd_bank_offset + picture::colour_byte;
    ASSERT_EQ(received[i], odd_gap ? 0 : 0x5A) << i;
  }
}

}  // namespace
