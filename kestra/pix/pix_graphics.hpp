#pragma once
// The display that pix mode is in, and the three mode switches that pix mode
// and the picture receiver share. Setting a mode clears the screen.

#include <cstdint>
#include <span>

#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/pix_mode_start.hpp"
#include "pc/video/video.hpp"
#include "picture/picture_layout.hpp"

namespace kestra {

enum class PixDisplay : std::uint8_t { text, two_colour, four_colour };

class PixGraphics {
 public:
  PixGraphics(pc::Video& video, ScreenKit& screen, PixModeStart& start)
      : video_(video), screen_(screen), start_(start) {}

  void GraphicsTwoColour();
  void GraphicsFourColour();
  // Back to the text mode the program started in.
  void GraphicsOff();

  [[nodiscard]] bool InGraphics() const { return PixDisplayMode != PixDisplay::text; }
  // The CGA page at B800:0000, also the text pages in text display.
  picture::PictureSpan Page() { return video_.cga_page(); }
  // Whole-page copies (16384 bytes), with the retrace waits SnowCheck asks for.
  void PageTo(picture::PictureSpan block) {
    screen_.VideoGet(Page(), block, picture::picture_bytes);
  }
  void PageFrom(picture::PictureView block) {
    screen_.VideoPut(block, Page(), picture::picture_bytes);
  }

  picture::PictureSpan PixBuffer() { return Block(start_.PixBufferBytes()); }
  picture::PictureSpan ViewSaveBlock() { return Block(start_.ViewSaveBytes()); }
  picture::PictureSpan TextSaveBlock() { return Block(start_.TextSaveBytes()); }

  PixDisplay PixDisplayMode = PixDisplay::text;

 private:
  static picture::PictureSpan Block(std::span<std::uint8_t> bytes) {
    return picture::PictureSpan(bytes.first<picture::picture_bytes>());
  }

  pc::Video& video_;
  ScreenKit& screen_;
  PixModeStart& start_;
};

}  // namespace kestra
