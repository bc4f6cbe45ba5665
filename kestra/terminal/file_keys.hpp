#pragma once
// What the hot keys of the files and configuration commands reach: installed by
// the program; until then those keys do nothing.

namespace kestra {

class FileKeys {
 public:
  virtual ~FileKeys() = default;
  virtual void PortSetupDialog() = 0;  // F3
  // The listing of the directory view (F10), on the full-screen page the view opened.
  virtual void ListDirectory() = 0;
  virtual void DeleteFiles() = 0;     // Ctrl-F5
  virtual void SaveConfig() = 0;      // Ctrl-F10
  virtual void ChangeDriveDir() = 0;  // Alt-D
  virtual void EditColours() = 0;     // Alt-G
};

}  // namespace kestra
