#pragma once
// A PC bitmap font from a PSF1 console font file (gzip-compressed or not), with
// its glyphs put in CP437 order through the file's Unicode table.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace pc {

class PsfFont {
 public:
  static constexpr const char* default_path = "/usr/share/consolefonts/default8x16.psf.gz";
  static constexpr int width = 8;

  // The font, or why there is none.
  static base::Result<PsfFont> load(const std::string& path);

  int height() const { return height_; }
  // Row y (0 at the top) of the glyph of CP437 byte ch; bit 7 is the leftmost pixel.
  std::uint8_t row(std::uint8_t ch, int y) const {
    return glyphs_[static_cast<std::size_t>(glyph_of_[ch]) * static_cast<std::size_t>(height_) +
                   static_cast<std::size_t>(y)];
  }

 private:
  int height_ = 0;
  std::vector<std::uint8_t> glyphs_;
  std::array<std::uint16_t, 256> glyph_of_{};
};

}  // namespace pc
