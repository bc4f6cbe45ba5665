#pragma once
// The sorted five-column directory page and the file selector on it: the
// operator picks a file with a highlight bar and the arrow keys.
//
// The caller makes the whole screen the console window first (a full-screen
// pop-up), sets the purpose and asks:
//
//   selector.SelectPurpose = SelectPurposeLoad;
//   const std::string name = selector.SelectFile();  // "" when aborted or nothing listed
//   if (selector.SelectAborted) ...
//
// The name is the one the listing came from: a mask with a drive or directory
// part ("D:\PICS\*.PIC") gives "D:\PICS\NAME.PIC", so opening, sending or
// deleting it acts on the file that was listed. It is never cut short.

#include <cstdint>
#include <string>

#include "kestra/files/dir_list.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/file_system.hpp"

namespace kestra {

// What the selection is for, shown in its heading.
inline constexpr char SelectPurposeLoad = 'L';
inline constexpr char SelectPurposeDelete = 'K';
inline constexpr char SelectPurposeSend = 'S';
inline constexpr char SelectPurposeNone = ' ';

class FileSelector {
 public:
  static constexpr std::size_t MaskCapacity = 80;

  FileSelector(pc::Console& console, pc::FileSystem& files, ScreenKit& screen)
      : console_(console), files_(files), screen_(screen) {}

  // Asks for the mask (or reuses LastMask when MaskReuse is "1"), lists, sorts and
  // paints the page.
  void ListDirectory();
  // ListDirectory, then the highlight bar until Enter or Ctrl-A. Resets
  // SelectPurpose to a space once shown.
  std::string SelectFile();

  // Set by the caller before each selection.
  char SelectPurpose = SelectPurposeNone;
  // True once the operator left the selector with Ctrl-A; cleared only by callers.
  bool SelectAborted = false;
  std::string LastMask;
  // "1": the next listing takes LastMask without asking.
  std::string MaskReuse;

  // The last listing: DirCount entries, then an empty name.
  DirListSlots DirList{};
  std::int16_t DirCount = 0;
  // More files matched than the listing holds.
  bool ListFull = false;
  // The directory part of LastMask, which the names returned carry.
  std::string ListedDirectory;

 private:
  std::string AskMask();
  void CollectEntries(const std::string& mask);
  void PaintEntries();
  void WriteSummary();
  void WriteSelectedSize(int n);

  pc::Console& console_;
  pc::FileSystem& files_;
  ScreenKit& screen_;
};

}  // namespace kestra
