/*
 * Moves the picture buffer to and from disk, borrowing the screen meanwhile. Each direction copies
 * the page into a save block before the display is disturbed and copies it back afterwards: saving
 * uses ViewSaveBlock, loading uses TextSaveBlock. What goes to disk is PixBuffer, not the page on
 * display.
 */
#include "kestra/pix/picture_files.hpp"

#include <string>

#include "kestra/pix/picture_disk.hpp"
#include "kestra/pix/pix_keys.hpp"

namespace kestra {

void PictureFiles::SavePicture() {
  pc::Console& console = console_;
  // Must precede GraphicsOff, since setting a mode clears the page.
  graphics_.PageTo(graphics_.ViewSaveBlock());
  graphics_.GraphicsOff();
  console.clear_window();
  console.write("Output Filename : ");
  const std::string name = console.read_line(FileNameCapacity);
  if (!name.empty()) {
    if (const auto saved = WritePictureFile(files_, name, graphics_.PixBuffer()); saved) {
      console.write_line("File saved to disk.  Hit any key to return.");
    } else {
      // The buffer is kept; the operator may save it again under another name.
      console.write_line("File not saved: " + name + ": " + saved.error());
      console.write_line("Hit any key to return.");
    }
    ReadWholeKey(console);
  }
  // Reached with an empty name too, so the caller gets its graphics page back even when nothing
  // was saved.
  graphics_.GraphicsTwoColour();
  graphics_.PageFrom(graphics_.ViewSaveBlock());
}

void PictureFiles::LoadPicture() {
  pc::Console& console = console_;
  const pc::ScreenPos cursor{screen_.CursorRow(), screen_.CursorColumn()};
  const std::uint8_t attr = console.text_attr();
  graphics_.PageTo(graphics_.TextSaveBlock());

  selector_.SelectPurpose = SelectPurposeLoad;
  const std::string name = selector_.SelectFile();
  PictureReadResult result = PictureReadResult::not_found;
  if (!name.empty()) result = ReadPictureFile(files_, name, graphics_.PixBuffer());

  // The old text returns before the result is reported, otherwise this copy would wipe the message
  // out.
  graphics_.PageFrom(graphics_.TextSaveBlock());
  console.set_text_attr(attr);
  screen_.CursorTo(cursor);
  if (name.empty()) return;
  switch (result) {
    case PictureReadResult::not_found:
      console.write_line("Cannot find file " + name);
      return;
    case PictureReadResult::loaded:
      console.write_line("Buffer is now loaded.");
      break;
    case PictureReadResult::not_a_picture:
      console.write("\n\r");
      console.write_line("File load error. Buffer not loaded.");
      console.write_line("File must be a picture file.");
      break;
  }
  // Drops one key typed ahead during the load, so pix mode doesn't take it as a command.
  if (console.key_pressed()) ReadWholeKey(console);
}

}  // namespace kestra
