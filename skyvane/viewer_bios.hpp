#pragma once
// The BIOS keyboard and video services the viewer uses, with the video mode,
// column count and active page they remember between calls.

#include <cstdint>

#include "pc/video/text_position.hpp"

namespace pc {
class Keyboard;
class Video;
}  // namespace pc

namespace skyvane {

class ViewerBios {
 public:
  ViewerBios(pc::Keyboard& keyboard, pc::Video& video) : keyboard_(keyboard), video_(video) {}

  [[nodiscard]] bool KeyWaiting();
  std::uint16_t KeyRead();

  std::uint8_t GetVideoMode();
  void SetVideoMode(std::uint8_t mode);
  void ClearScreen();
  void PlaceCursor(pc::Cell at);

  [[nodiscard]] bool ModeRead() const { return mode_read_; }
  std::uint8_t Columns() const { return columns_; }
  std::uint8_t ActivePage() const { return active_page_; }

 private:
  pc::Keyboard& keyboard_;
  pc::Video& video_;
  bool mode_read_ = false;
  std::uint8_t mode_ = 0;
  std::uint8_t columns_ = 0;
  std::uint8_t active_page_ = 0;
};

}  // namespace skyvane
