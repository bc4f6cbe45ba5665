/*
 * Changes the current drive and directory in a pop-up, and erases files that the operator picks
 * one at a time. The drive change takes a letter first, then asks for a path until one is accepted
 * or the answer is empty. Deleting alternates between the selector in a full-page pop-up and a
 * yes/no question in a small one, and reports the outcome in the receive window. The selector's
 * public members carry the state from one round to the next.
 */
#include "kestra/files/drive_and_delete.hpp"

#include <cctype>

#include "pc/dos/file_attributes.hpp"
#include "pc/dos/record_file.hpp"

namespace kestra {

namespace {
constexpr std::size_t DriveAnswerCapacity = 10;
constexpr std::size_t PathCapacity = 80;
}  // namespace

bool DriveAndDelete::SelectDrive(char letter) {
  return files_.set_current_drive(
      static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
}

void DriveAndDelete::ChangeDriveDir() {
  pc::Console& console = console_;
  popup_.PopupOpen({.row = 4, .column = 12}, {.row = 12, .column = 69},
                   "Change Current Drive/Directory", screen_.LoAttr());
  screen_.CursorHide();
  std::string directory = files_.current_directory();
  if (directory.size() > PathCapacity) directory.resize(PathCapacity);
  console.write_line();
  console.write(" Current Drive\\Directory : ");
  console.write(directory);
  console.write_line();
  console.write_line();

  console.write("  Enter New Drive Letter : ");
  screen_.CursorNormal();
  const std::string drive = console.read_line(DriveAnswerCapacity);
  console.write_line();
  if (!drive.empty()) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    // Anything outside A to D falls back to A: 'e' becomes 'E' and then 'A'.
    if (letter < 'A' || letter > 'D') letter = 'A';
    // A letter that no directory stands for is refused, and the drive stays.
    if (!SelectDrive(letter)) {
      console.write(CannotAccess);
      console.write_line();
    }
  }

  for (;;) {
    console.write("Enter New Path\\Directory : ");
    const std::string path = console.read_line(PathCapacity);
    // An empty answer ends the loop before change_directory is called, so the directory stays as
    // it is.
    if (path.empty() || files_.change_directory(path)) break;
    console.write(CannotAccess);
    console.write_line();
  }
  popup_.PopupClose();
}

std::string DriveAndDelete::WhyNotDeleted(const std::string& name) const {
  const auto path = pc::existing_host_path(files_, name);
  const auto attributes = path ? pc::host_attributes(*path) : std::nullopt;
  if (!attributes) return "file not found";
  if ((*attributes & pc::dos_attribute::read_only) != 0) return "read-only";
  return "cannot be erased";
}

void DriveAndDelete::DeleteOne(const std::string& name) {
  pc::Console& console = console_;
  popup_.PopupOpen({.row = 10, .column = 20}, {.row = 15, .column = 60}, "Delete File " + name,
                   screen_.LoAttr());
  console.write_line();
  console.write("   Are you sure Y/N ");
  screen_.CursorNormal();
  std::uint8_t key = 0;
  for (;;) {
    key = console.read_key();
    if (key == 0 && console.key_pressed()) {
      console.read_key();  // an extended key's scan code is no answer
      continue;
    }
    if (key == 'Y' || key == 'y' || key == 'N' || key == 'n') break;
  }
  console.write(key);
  popup_.PopupClose();
  if (key != 'Y' && key != 'y') return;
  if (pc::delete_file(files_, name)) {
    notice_.WriteInReceiveWindow("\n\r" + name + " Deleted ***\r\n");
  } else {
    // The loop goes on; the operator learns why this one stayed.
    notice_.WriteInReceiveWindow("\n\r" + name + " not deleted: " + WhyNotDeleted(name) + "\r\n");
  }
}

void DriveAndDelete::DeleteFiles() {
  selector_.SelectAborted = false;
  // With MaskReuse empty the first pass asks for a mask; the "1" set at the end of a pass makes
  // the next one list LastMask again, without the file just erased.
  selector_.MaskReuse.clear();
  do {
    // Set anew in each pass, because SelectFile puts the purpose back to a space once it has shown
    // it.
    selector_.SelectPurpose = SelectPurposeDelete;
    popup_.PopupOpen(PopupWindow::FullPage, PopupWindow::FullPage, "", screen_.LoAttr());
    console_.window(pc::screen_top_left, pc::screen_bottom_right);
    const std::string name = selector_.SelectFile();
    popup_.PopupClose();
    if (!name.empty()) DeleteOne(name);
    selector_.MaskReuse = "1";
  } while (!selector_.SelectAborted);
  // The selector itself never clears this flag, so a later selection would still see the Ctrl-A
  // that ended this loop.
  selector_.SelectAborted = false;
  selector_.MaskReuse.clear();
}

}  // namespace kestra
