/*
 * Converts single characters between the PC's code page and the encoding used on the air, with
 * Unicode code points as the step between. Sending needs no state; receiving keeps a partly read
 * UTF-8 sequence between calls, so each incoming stream needs its own decoder.
 */
#include "kestra/terminal/air_charset.hpp"

#include "pc/display/cp437.hpp"

namespace kestra {

namespace {

std::uint8_t nearest_glyph(char32_t code_point) {
  return pc::unicode_to_cp437(code_point).value_or(AirDecoder::Unknown);
}

}  // namespace

std::optional<AirCharset> AirCharsetNamed(std::string_view name) {
  if (name == "cp437") return AirCharset::cp437;
  if (name == "utf-8" || name == "utf8") return AirCharset::utf8;
  if (name == "latin-1" || name == "latin1") return AirCharset::latin1;
  return std::nullopt;
}

std::string EncodeForAir(AirCharset charset, std::uint8_t c) {
  if (c < 0x80 || charset == AirCharset::cp437) return std::string(1, static_cast<char>(c));
  // For example 0x82 is U+00E9: 0xE9 in Latin-1, 0xC3 0xA9 in UTF-8. Latin-1 sends '?' for code
  // points above U+00FF.
  const char32_t code_point = pc::cp437_to_unicode(c);
  if (charset == AirCharset::latin1) {
    return std::string(1, static_cast<char>(code_point <= 0xFF ? code_point : AirDecoder::Unknown));
  }
  std::string bytes;
  pc::append_utf8(bytes, code_point);
  return bytes;
}

std::optional<std::uint8_t> AirDecoder::Take(std::uint8_t byte) {
  if (charset_ == AirCharset::cp437) return byte;
  if (charset_ == AirCharset::latin1) return byte < 0x80 ? byte : nearest_glyph(byte);
  if ((byte & 0xC0) == 0x80 && continuation_bytes_ > 0) {
    // Each continuation byte adds six bits: after 0xC3 has left 3, 0xA9 gives (3 << 6) | 0x29 =
    // 0xE9.
    code_point_ = (code_point_ << 6) | (byte & 0x3F);
    if (--continuation_bytes_ > 0) return std::nullopt;
    return nearest_glyph(code_point_);
  }
  // A sequence cut short is dropped; this byte starts afresh.
  continuation_bytes_ = 0;
  if (byte < 0x80) return byte;
  if ((byte & 0xE0) == 0xC0) {
    code_point_ = byte & 0x1F;
    continuation_bytes_ = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    code_point_ = byte & 0x0F;
    continuation_bytes_ = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    code_point_ = byte & 0x07;
    continuation_bytes_ = 3;
  } else {
    return Unknown;  // a stray continuation byte or no UTF-8 at all
  }
  return std::nullopt;
}

}  // namespace kestra
