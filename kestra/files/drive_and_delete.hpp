#pragma once
// The file-system commands of the terminal: the current drive and directory
// changed in a pop-up, and files picked with the selector and erased one after the
// other, each after a yes/no question.

#include <string>
#include <string_view>

#include "kestra/files/file_selector.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/dos/file_system.hpp"

namespace kestra {

// Where the delete loop tells the operator what it did: the terminal's receive
// window, with its cursor kept for the received text that follows.
class ReceiveWindowNotice {
 public:
  virtual ~ReceiveWindowNotice() = default;
  virtual void WriteInReceiveWindow(std::string_view text) = 0;
};

class DriveAndDelete {
 public:
  static constexpr std::string_view CannotAccess = " Cannot access that directory!";

  DriveAndDelete(DialogKit kit, pc::FileSystem& files, FileSelector& selector,
                 ReceiveWindowNotice& notice)
      : console_(kit.console),
        files_(files),
        screen_(kit.screen),
        popup_(kit.popup),
        selector_(selector),
        notice_(notice) {}

  // False when the letter names no drive: the current drive stays.
  [[nodiscard]] bool SelectDrive(char letter);
  void ChangeDriveDir();
  // Until the operator leaves the selector with Ctrl-A.
  void DeleteFiles();

 private:
  void DeleteOne(const std::string& name);
  std::string WhyNotDeleted(const std::string& name) const;

  pc::Console& console_;
  pc::FileSystem& files_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  FileSelector& selector_;
  ReceiveWindowNotice& notice_;
};

}  // namespace kestra
