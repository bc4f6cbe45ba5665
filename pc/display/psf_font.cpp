/*
 * Reads a PSF1 console font, plain or gzip-compressed, and builds the table that leads from a
 * CP437 byte to its glyph. The whole file is read first, then the header is checked, the glyph
 * rows are copied, and last the file's Unicode table, if it has one, replaces the default order. A
 * failure at any step returns an error with the path in it, so the caller gets a complete font or
 * none.
 */
#include "pc/display/psf_font.hpp"

#include <zlib.h>

#include <map>

#include "pc/display/cp437.hpp"

namespace pc {
namespace {

constexpr std::size_t max_font_bytes = 1 << 20;

base::Result<std::vector<std::uint8_t>> read_whole(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) return base::fail("cannot open the font " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t buffer[16384];
  int n = 0;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) {
    data.insert(data.end(), buffer, buffer + n);
    if (data.size() > max_font_bytes) break;
  }
  // n is 0 only at the end of the data: a read error leaves it negative and the stop at
  // max_font_bytes leaves it positive, so an oversized file fails too.
  const bool ok = n == 0;
  gzclose(file);
  if (!ok) return base::fail("cannot read the font " + path);
  return data;
}

}  // namespace

base::Result<PsfFont> PsfFont::load(const std::string& path) {
  const auto read = read_whole(path);
  if (!read) return base::fail(read.error());
  const std::vector<std::uint8_t>& data = *read;
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04)
    return base::fail(path + " is not a PSF1 font");
  const std::uint8_t mode = data[2];
  const int height = data[3];
  const std::size_t count = (mode & 0x01) != 0 ? 512 : 256;
  // One byte holds a row of 8 pixels: 256 glyphs of 16 rows take 4096 bytes.
  const std::size_t glyph_bytes = count * static_cast<std::size_t>(height);
  if (height == 0 || height > 32 || data.size() < 4 + glyph_bytes)
    return base::fail(path + " is cut short or has an odd glyph size");
  PsfFont font;
  font.height_ = height;
  font.glyphs_.assign(data.begin() + 4,
                      data.begin() + 4 + static_cast<std::ptrdiff_t>(glyph_bytes));
  for (int b = 0; b < 256; ++b)
    font.glyph_of_[static_cast<std::size_t>(b)] = static_cast<std::uint16_t>(b);

  if ((mode & 0x02) != 0) {
    // Unicode table: for each glyph, 16-bit code points up to FFFFh (FFFEh starts sequences).
    std::map<char32_t, std::uint16_t> glyph_for;
    std::size_t at = 4 + glyph_bytes;
    for (std::size_t glyph = 0; glyph < count && at + 1 < data.size(); ++glyph) {
      bool in_sequence = false;
      while (at + 1 < data.size()) {
        const auto cp = static_cast<char32_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (cp == 0xFFFF) break;
        if (cp == 0xFFFE) in_sequence = true;
        // The first glyph to name a code point keeps it; what follows FFFEh is passed over up to
        // FFFFh.
        if (!in_sequence) glyph_for.try_emplace(cp, static_cast<std::uint16_t>(glyph));
      }
    }
    for (int b = 1; b < 256; ++b) {
      const auto it = glyph_for.find(cp437_to_unicode(static_cast<std::uint8_t>(b)));
      // A byte whose character the table lacks keeps the glyph of its own number.
      if (it != glyph_for.end()) font.glyph_of_[static_cast<std::size_t>(b)] = it->second;
    }
    // Byte 0 is blank on the PC.
    if (const auto space = glyph_for.find(U' '); space != glyph_for.end()) {
      font.glyph_of_[0] = space->second;
    }
  }
  return font;
}

}  // namespace pc
