#pragma once
// The files subsystem wired to the terminal: the hot keys reach its commands, and
// what the delete loop reports goes into the receive window.

#include <string_view>

#include "kestra/files/file_commands.hpp"
#include "kestra/terminal/file_keys.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "pc/console/console.hpp"

namespace kestra {

class FileKeysWiring final : public FileKeys, public ReceiveWindowNotice {
 public:
  FileKeysWiring(pc::Console& console, SplitScreen& split) : console_(console), split_(split) {}
  // The commands, made after this object because they report through it.
  void Attach(FileCommands& files) { files_ = &files; }

  void PortSetupDialog() override { files_->PortDialog.PortSetupDialog(); }
  void ListDirectory() override { files_->Selector.ListDirectory(); }
  void DeleteFiles() override { files_->DriveDelete.DeleteFiles(); }
  void SaveConfig() override { files_->Config.SaveConfig(); }
  void ChangeDriveDir() override { files_->DriveDelete.ChangeDriveDir(); }
  void EditColours() override { files_->Colours.EditColours(); }

  void WriteInReceiveWindow(std::string_view text) override {
    split_.EnterReceiveWindow();
    console_.write(text);
    split_.KeepReceiveCursor();
  }

 private:
  pc::Console& console_;
  SplitScreen& split_;
  FileCommands* files_ = nullptr;
};

}  // namespace kestra
