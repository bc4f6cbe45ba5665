#pragma once
// Alt-S and Alt-L of pix mode: the picture buffer saved under a typed name, and
// read back from a file chosen in the file selector, with their messages.

#include "kestra/files/file_selector.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/file_system.hpp"

namespace kestra {

class PictureFiles {
 public:
  static constexpr std::size_t FileNameCapacity = 62;  // what fits after the prompt

  PictureFiles(pc::Console& console, pc::FileSystem& files, ScreenKit& screen,
               PixGraphics& graphics, FileSelector& selector)
      : console_(console),
        files_(files),
        screen_(screen),
        graphics_(graphics),
        selector_(selector) {}

  // Called in graphics display; always comes back in two-colour graphics.
  void SavePicture();
  // Called in text display.
  void LoadPicture();

 private:
  pc::Console& console_;
  pc::FileSystem& files_;
  ScreenKit& screen_;
  PixGraphics& graphics_;
  FileSelector& selector_;
};

}  // namespace kestra
