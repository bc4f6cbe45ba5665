#include "kestra/transfer/picture_walk.hpp"

namespace kestra {

using tnc::transfer::BlockBuffer;

namespace {
// Trailing bytes fill the gap after the last even line, up to the odd bank.
constexpr std::size_t TrailingEnd = picture::odd_bank_offset;
}  // namespace

PictureByte NextPictureByte(ScanPosition& walk, picture::PictureView pix) {
  // The offset comes from the position every time, so a walk reset to 0 starts at byte 0.
  const std::uint8_t byte = pix[walk.Offset()];
  walk.StepWalk();
  return {byte, walk.AtEnd()};
}

void PlaceBlock(const BlockBuffer& block, ScanPosition& walk, picture::PictureSpan pix,
                std::span<std::uint8_t> screen) {
  for (const std::uint8_t byte : block.Bytes()) {
    if (walk.AtEnd()) {
      const std::size_t target = picture::colour_byte + walk.column;
      if (target < TrailingEnd) {
        pix[target] = byte;
        ++walk.column;
      }
      continue;
    }
    const std::size_t target = walk.Offset();
    pix[target] = byte;
    if (target < screen.size()) screen[target] = byte;
    walk.StepWalk();
  }
}

}  // namespace kestra
