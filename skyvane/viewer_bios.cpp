#include "skyvane/viewer_bios.hpp"

#include "pc/keyboard/keyboard.hpp"
#include "pc/video/video.hpp"

namespace skyvane {

bool ViewerBios::KeyWaiting() {
  return keyboard_.key_waiting();
}

std::uint16_t ViewerBios::KeyRead() {
  return keyboard_.read();
}

std::uint8_t ViewerBios::GetVideoMode() {
  mode_ = video_.mode();
  columns_ = video_.columns();
  active_page_ = video_.active_page();
  mode_read_ = true;
  return mode_;
}

void ViewerBios::SetVideoMode(std::uint8_t mode) {
  video_.set_mode(mode);
  mode_ = mode;
}

void ViewerBios::ClearScreen() {
  SetVideoMode(GetVideoMode());
}

void ViewerBios::PlaceCursor(pc::Cell at) {
  if (!mode_read_) GetVideoMode();
  // The platform's video has page 0 only, which is the page the mode read reports.
  video_.set_cursor(at);
}

}  // namespace skyvane
