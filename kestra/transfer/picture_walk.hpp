#pragma once
// How a picture is cut into blocks and put together again: the walk over the
// picture buffer line by line, top to bottom, then the colour and palette bytes.

#include <cstdint>
#include <span>

#include "kestra/pix/scan_position.hpp"
#include "picture/picture_layout.hpp"
#include "tnc/transfer/block_frame.hpp"

namespace kestra {

// The next image byte of the walk, and the walk one byte on; done after the
// 16000th byte.
struct PictureByte {
  std::uint8_t byte;
  bool done;
};
PictureByte NextPictureByte(ScanPosition& walk, picture::PictureView pix);

// Every data byte of block at its place in pix and on the CGA page (screen may be
// empty: no page to paint). Past the 16000 image bytes the walk stands at line
// pair 100 and further bytes go to pix from offset 8000 on (not to the screen), as
// far as 8191; more than that is dropped, so the picture itself is never overwritten.
void PlaceBlock(const tnc::transfer::BlockBuffer& block, ScanPosition& walk,
                picture::PictureSpan pix, std::span<std::uint8_t> screen);

}  // namespace kestra
