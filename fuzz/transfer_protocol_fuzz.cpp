// The picture transfer's parsers of the other station's bytes: the request
// header and the block stream, with every block placed into a picture buffer as
// the receiver places it. Input: the first byte picks the header parser (bit 0
// clear) or the block stream (set); for the stream, bit 1 gives the reader the
// plan of a transfer whose size is taken from the next two bytes (it ends at an
// abort block, as the receiver does). The rest is
// what arrives.
//
// Checks, each against a plain model written here from the protocol's
// description: the header's three fields and its refusal are those of a split at
// the delimiters (fields cut to 25); a block stream read without a plan gives
// the blocks of a byte-by-byte framing model, and after each block the picture
// buffer and the screen hold what the model's placement of every byte so far
// says (image bytes line by line into the two banks, then at most 192 trailing
// bytes from offset 8000, nothing else touched). With a plan, every block the
// reader gives has its planned length, and lost ones are zeros.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestra/pix/scan_position.hpp"
#include "kestra/transfer/picture_walk.hpp"
#include "tnc/transfer/block_frame.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

constexpr std::size_t Buffer = 16384;

void fail(const char* what, std::size_t detail = 0) {
  std::fprintf(stderr, "transfer_protocol: %s (%zu)\n", what, detail);
  std::abort();
}

// The header as the protocol splits it: after the three marker characters, the
// name up to the first backslash, the size up to the next, the count up to the
// first slash, then a kind that must begin with "P".
struct ModelHeader {
  std::string fields[3];
  int decoded = 0;  // fields found before a refusal
  std::string_view refusal;
};
ModelHeader SplitHeader(std::string_view line) {
  ModelHeader model;
  std::size_t at = std::min<std::size_t>(3, line.size());
  const char delimiters[3] = {'\\', '\\', '/'};
  const std::string_view refusals[3] = {tnc::transfer::BadNameReply, tnc::transfer::BadSizeReply,
                                        tnc::transfer::BadCountReply};
  for (int f = 0; f < 3; ++f) {
    std::size_t end = at;
    while (end < line.size() && line[end] != delimiters[f]) ++end;
    if (end == line.size()) {
      model.refusal = refusals[f];
      return model;
    }
    model.fields[f] = std::string(line.substr(at, std::min<std::size_t>(end - at, 25)));
    model.decoded = f + 1;
    at = end + 1;
  }
  if (at >= line.size() || line[at] != 'P') model.refusal = tnc::transfer::NotPixReply;
  return model;
}

void Header(std::string_view line) {
  const tnc::transfer::HeaderParse parse = tnc::transfer::ParseTransferHeader(line);
  const ModelHeader model = SplitHeader(line);
  if (parse.refusal != model.refusal) fail("refusal differs from the split", model.decoded);
  const std::string* got[3] = {&parse.header.name, &parse.header.size_text,
                               &parse.header.block_count_text};
  for (int f = 0; f < model.decoded; ++f) {
    if (*got[f] != model.fields[f]) fail("field differs from the split", static_cast<size_t>(f));
  }
  const auto count = tnc::transfer::ParseBlockCount(parse.header.block_count_text);
  if (count && *count < 0) fail("a negative block count");
}

// Frames as the protocol gives them, one byte at a time: skip to an FFh, skip
// FFh, the length, that many data bytes, the checksum.
class ModelFraming {
 public:
  // A completed block's data, or nothing.
  std::optional<std::string> Push(std::uint8_t byte) {
    switch (state_) {
      case 0:
        if (byte == 0xFF) state_ = 1;
        return std::nullopt;
      case 1:
        if (byte == 0xFF) return std::nullopt;
        length_ = byte;
        data_.clear();
        state_ = length_ == 0 ? 3 : 2;
        return std::nullopt;
      case 2:
        data_ += static_cast<char>(byte);
        if (data_.size() == length_) state_ = 3;
        return std::nullopt;
      default:
        state_ = 0;
        return data_;
    }
  }

 private:
  int state_ = 0;
  std::size_t length_ = 0;
  std::string data_;
};

// Where the n-th received data byte belongs: image bytes by lines (even lines in
// the first bank, odd in the second), then the bytes from 8000 up to the second
// bank; nowhere after that.
std::optional<std::size_t> ModelPlace(std::size_t n) {
  if (n < 16000) return (n / 80 % 2) * 0x2000 + n / 160 * 80 + n % 80;
  if (n < 16000 + 192) return 8000 + (n - 16000);
  return std::nullopt;
}

void Unplanned(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> pix(Buffer, 0xA5), screen(Buffer, 0x5A);
  std::vector<std::uint8_t> pix_model = pix, screen_model = screen;
  kestra::ScanPosition walk;
  tnc::transfer::BlockReader reader;
  ModelFraming framing;
  std::size_t placed = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const bool done = reader.Push(data[i]);
    const std::optional<std::string> model = framing.Push(data[i]);
    if (done != model.has_value()) fail("a block ends where the framing says none does", i);
    if (!done) continue;
    const tnc::transfer::BlockBuffer& block = reader.Block();
    if (reader.AnnouncedLength() != model->size()) fail("announced length differs", i);
    const std::size_t kept =
        std::min<std::size_t>(model->size(), tnc::transfer::BlockBuffer::Capacity);
    if (block.length != kept || std::memcmp(block.data.data(), model->data(), kept) != 0)
      fail("block bytes differ from the framing", i);
    std::uint8_t sum = 0;
    for (const char c : *model)
      sum = static_cast<std::uint8_t>(sum + static_cast<unsigned char>(c));
    if (reader.ChecksumGood() != (sum == data[i])) fail("checksum verdict differs", i);

    kestra::PlaceBlock(block, walk, picture::PictureSpan(pix.data(), Buffer), screen);
    for (std::size_t k = 0; k < kept; ++k, ++placed) {
      const auto at = ModelPlace(placed);
      if (!at) continue;
      pix_model[*at] = block.data[k];
      if (placed < 16000) screen_model[*at] = block.data[k];
    }
    if (pix != pix_model) fail("a picture byte not where the model places it", placed);
    if (screen != screen_model) fail("a screen byte not where the model places it", placed);
  }
}

void Planned(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  // Up to 2 x 120 blocks beyond a picture, so short inputs reach the last block.
  const std::int32_t announced = 1 + (data[0] | data[1] << 8) % 2000;
  const std::int32_t count = tnc::transfer::BlockCountFor(announced);
  const auto plan = tnc::transfer::BlockPlan::For(announced, count);
  if (!plan) fail("no plan for the sender's own cut", static_cast<std::size_t>(announced));
  tnc::transfer::BlockReader reader;
  reader.Begin(plan);
  std::int32_t number = 0;
  for (std::size_t i = 2; i < size; ++i) {
    bool decided = reader.Push(data[i]);
    while (decided) {
      const tnc::transfer::BlockBuffer& block = reader.Block();
      if (block.length > tnc::transfer::BlockBuffer::Capacity) fail("a block past its buffer");
      if (block.HoldsAbort()) return;  // where the receiver stops
      ++number;
      if (number <= count && block.length != plan->LengthOf(number))
        fail("a block not of its planned length", static_cast<std::size_t>(number));
      if (reader.Lost()) {
        for (const std::uint8_t b : block.Bytes()) {
          if (b != 0) fail("a lost block that is not zeros", static_cast<std::size_t>(number));
        }
      }
      decided = reader.Next();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if ((data[0] & 1) == 0) {
    Header(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else if ((data[0] & 2) == 0) {
    Unplanned(data + 1, size - 1);
  } else {
    Planned(data + 1, size - 1);
  }
  return 0;
}
