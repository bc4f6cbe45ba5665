// The picture transfer's parsers of the other station's bytes: the request
// header and the block stream, with every block placed into a picture buffer as
// the receiver places it. Input: the first byte picks the header parser (even)
// or the block stream (odd); the rest is what arrives.
//
// Checks: header fields never exceed 25 characters and a refusal is one of the
// replies; a block never holds more than 128 bytes; placing any number of blocks
// writes only inside the 16384-byte buffer (ASan watches the exact-size heap
// block) and never into the picture's odd lines once the image is complete.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "kestra/pix/scan_position.hpp"
#include "kestra/transfer/picture_walk.hpp"
#include "tnc/transfer/block_frame.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

void fail(const char* what) {
  std::fprintf(stderr, "transfer_protocol: %s\n", what);
  std::abort();
}

void Header(std::string_view line) {
  const tnc::transfer::HeaderParse parse = tnc::transfer::ParseTransferHeader(line);
  const tnc::transfer::TransferHeader& h = parse.header;
  if (h.name.size() > 25 || h.size_text.size() > 25 || h.block_count_text.size() > 25) {
    fail("a field longer than 25 characters");
  }
  const std::string_view known[] = {"", tnc::transfer::BadNameReply, tnc::transfer::BadSizeReply,
                                    tnc::transfer::BadCountReply, tnc::transfer::NotPixReply};
  bool ok = false;
  for (const std::string_view reply : known) ok = ok || parse.refusal == reply;
  if (!ok) fail("an unknown refusal");
  const auto count = tnc::transfer::ParseBlockCount(h.block_count_text);
  if (count && *count < 0) fail("a negative block count");
  (void)tnc::transfer::ParseSize(h.size_text);
}

void Blocks(const std::uint8_t* data, std::size_t size) {
  auto pix = std::make_unique<std::uint8_t[]>(picture::picture_bytes);
  const picture::PictureSpan span(pix.get(), picture::picture_bytes);
  auto screen = std::make_unique<std::uint8_t[]>(picture::picture_bytes);
  kestra::ScanPosition walk;
  tnc::transfer::BlockReader reader;
  bool image_done = false;
  std::uint8_t odd_line_byte = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (!reader.Push(data[i])) continue;
    if (reader.Block().length > tnc::transfer::BlockBuffer::Capacity)
      fail("a block past the buffer");
    kestra::PlaceBlock(reader.Block(), walk, span, {screen.get(), picture::picture_bytes});
    if (image_done && pix[picture::odd_bank_offset] != odd_line_byte) {
      fail("trailing data overwrote the picture");
    }
    if (!image_done && walk.AtEnd()) {
      image_done = true;
      odd_line_byte = pix[picture::odd_bank_offset];
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    Header(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    Blocks(data + 1, size - 1);
  }
  return 0;
}
