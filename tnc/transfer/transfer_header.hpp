#pragma once
// The request a sender announces a picture with, built and taken apart, and the
// numbers in it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tnc::transfer {

struct TransferHeader {
  static constexpr std::size_t FieldCapacity = 25;  // the receiver keeps this much of each text
  static constexpr std::int32_t PictureSize = 16002;
  static constexpr std::size_t BlockData = 120;

  std::string name;
  std::string size_text;
  std::string block_count_text;

  // "~~\\NAME\\16002\\134/Pix/~~": what the sender shows.
  std::string Text() const;
  // On the wire: two carriage returns, Text(), a carriage return.
  std::string Bytes() const;
};

// The header for a picture announced under name: size 16002 in 134 blocks.
TransferHeader PictureHeader(std::string_view name);

// Blocks of up to 120 bytes for size bytes: size / 120, one more for a remainder.
std::int32_t BlockCountFor(std::int32_t size);

// A received request taken apart by its separators. refusal is empty when the
// separators and the kind are right, else the reply that refuses it.
struct HeaderParse {
  TransferHeader header;
  std::string_view refusal;
};
// line: as received, starting with "~~\\" (a carriage return at its end is allowed).
HeaderParse ParseTransferHeader(std::string_view line);

// A whole number as the header's fields are read: leading blanks skipped, a sign
// allowed, "$" before hexadecimal digits; nothing else, and within 32 bits.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text);
// The announced size; a text that is not a number counts as 0.
std::int32_t ParseSize(std::string_view text);
// The block count: a number from 0 to 32767, else nothing.
std::optional<std::int16_t> ParseBlockCount(std::string_view text);

}  // namespace tnc::transfer
