#include "pc/display/cp437.hpp"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace pc {
namespace {

// The system's IBM437 charmap is an independent source for bytes 20h-FEh
// (it maps 01h-1Fh and 7Fh to control characters, which the PC shows as glyphs).
TEST(Cp437, AgreesWithTheSystemCharmap) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b == 0x7F) continue;
    char in = static_cast<char>(b);
    char out[8] = {};
    char* in_p = &in;
    char* out_p = out;
    std::size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<std::size_t>(-1)) << b;
    std::string mine;
    append_utf8(mine, cp437_to_unicode(static_cast<std::uint8_t>(b)));
    EXPECT_EQ(mine, std::string(out, sizeof out - out_left)) << "byte " << std::hex << b;
  }
  iconv_close(cd);
}

TEST(Cp437, ControlBytesAreGlyphsAndTheMappingRoundTrips) {
  EXPECT_EQ(cp437_to_unicode(0x00), U' ');
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(cp437_to_unicode(0x1F), U'\u25BC');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
  for (int b = 1; b < 256; ++b) {
    EXPECT_GE(cp437_to_unicode(static_cast<std::uint8_t>(b)), 0x20u) << b;
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(b))),
              std::optional<std::uint8_t>(static_cast<std::uint8_t>(b)))
        << b;
  }
  EXPECT_FALSE(unicode_to_cp437(U'\u20AC'));  // euro sign: not on the PC
  EXPECT_FALSE(unicode_to_cp437(0x1F600));
}

}  // namespace
}  // namespace pc
