// Text on the air in UTF-8 or Latin-1: typed PC characters encoded, received
// ones shown as the nearest PC glyph, ASCII untouched, CP437 passing everything.

#include "kestra/terminal/air_charset.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/kestra/app/station_fixture.hpp"

namespace {

using kestra::AirCharset;

std::string decoded(AirCharset charset, const std::string& bytes) {
  kestra::AirDecoder decoder(charset);
  std::string glyphs;
  for (const char byte : bytes) {
    if (const auto glyph = decoder.Take(static_cast<std::uint8_t>(byte))) {
      glyphs += static_cast<char>(*glyph);
    }
  }
  return glyphs;
}

TEST(AirCharset, DecodesToTheNearestGlyph) {
  struct Case {
    AirCharset charset;
    std::string bytes, glyphs;
  };
  const Case cases[] = {
      {AirCharset::utf8, "caf\xC3\xA9\r\n", "caf\x82\r\n"},
      {AirCharset::utf8, "\xE2\x95\x90", "\xCD"},     // box drawing, three bytes
      {AirCharset::utf8, "\xF0\x9F\x98\x80!", "?!"},  // no PC glyph
      {AirCharset::utf8,
       "\xC3"
       "A",
       "A"},                              // cut short: dropped
      {AirCharset::utf8, "\xA9x", "?x"},  // a stray continuation byte
      {AirCharset::latin1, "caf\xE9 \xB0", "caf\x82 \xF8"},
      {AirCharset::cp437, "caf\x82\xC3\xA9", "caf\x82\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decoded(c.charset, c.bytes), c.glyphs);
  }
}

TEST(AirCharset, EncodesTypedCharacters) {
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::utf8, 0x82), "\xC3\xA9");
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::latin1, 0x82), "\xE9");
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::latin1, 0xCD), "?");  // not in Latin-1
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::cp437, 0x82), "\x82");
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::utf8, 'a'), "a");
  EXPECT_EQ(kestra::EncodeForAir(AirCharset::utf8, 0x03), "\x03");
}

TEST(AirCharset, TheConverseLoopSpeaksIt) {
  testing_support::Station station;
  station.Start();
  station.kestra.SetAirCharset(AirCharset::utf8);
  station.Receive("caf\xC3\xA9\r");
  EXPECT_TRUE(station.probe.Received().Lines().LastLine == "caf\x82\r")
      << station.probe.Received().Lines().LastLine;
  station.line->written.clear();
  station.Type("\x82\r");
  EXPECT_EQ(station.line->written, "\xC3\xA9\r");
}

}  // namespace
