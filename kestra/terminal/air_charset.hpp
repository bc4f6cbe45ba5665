#pragma once
// The character set of text on the air. The station works in the PC's own
// (CP437, bytes as they are); towards stations that send UTF-8 or Latin-1, typed
// characters go out in that encoding and received ones are shown as the nearest
// PC glyph. ASCII, and so every control character, passes unchanged either way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestra {

enum class AirCharset { cp437, utf8, latin1 };

// "cp437", "utf-8" (or "utf8"), "latin-1" (or "latin1").
std::optional<AirCharset> AirCharsetNamed(std::string_view name);

// The bytes that carry the PC character c on the air.
std::string EncodeForAir(AirCharset charset, std::uint8_t c);

// Received bytes to PC glyphs, one byte at a time.
class AirDecoder {
 public:
  static constexpr std::uint8_t Unknown = '?';  // a character the PC has no glyph for

  explicit AirDecoder(AirCharset charset = AirCharset::cp437) : charset_(charset) {}
  // The glyph to show, or nothing while a UTF-8 sequence is not complete.
  std::optional<std::uint8_t> Take(std::uint8_t byte);

 private:
  AirCharset charset_;
  char32_t code_point_ = 0;
  int continuation_bytes_ = 0;  // still expected
};

}  // namespace kestra
