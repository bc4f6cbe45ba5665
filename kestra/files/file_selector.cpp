/*
 * Lists the files that match a mask, sorts and paints them in five columns, and lets the operator
 * pick one with a highlight bar. SelectFile drives it all: ListDirectory settles the mask, fills
 * DirList, sorts it and paints the page, and the key loop then moves the bar over that same list.
 * DirCount bounds the painting, the bar's moves and the final lookup. ListedDirectory, taken from
 * the mask, is put before the chosen name, so the two must come from the same listing.
 */
#include "kestra/files/file_selector.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "pc/console/ascii.hpp"
#include "pc/dos/dir_search.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/record_file.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

namespace {

constexpr std::uint8_t CtrlA = 1;

constexpr std::uint8_t HeadingRow = 20;
constexpr std::uint8_t SizeRow = 23;
constexpr std::uint8_t SizeColumn = 45;
constexpr std::uint8_t HintRow = 25;
constexpr std::uint8_t SortingRow = 13;
constexpr std::uint8_t SortingColumn = 36;
constexpr std::uint8_t BarCells = 14;

std::string_view PurposeText(char purpose) {
  switch (purpose) {
    case SelectPurposeLoad:
      return "   to   LOAD.";
    case SelectPurposeDelete:
      return "   to   D E L E T E.";
    case SelectPurposeSend:
      return "   to   S E N D.";
    default:
      return {};
  }
}

// List entries hold 32-bit sizes: a file of 3,000,000,000 bytes is listed as 2147483647, and a
// negative size as 0.
std::int32_t ClampedSize(std::int64_t size) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(size, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::string FileSelector::AskMask() {
  pc::Console& console = console_;
  console.write("     Current Drive\\Path  : ");
  console.write(files_.current_directory());
  console.write_line();
  screen_.CursorNormal();
  console.write("                    Mask : ");
  std::string mask = console.read_line(MaskCapacity);
  screen_.CursorHide();
  return mask;
}

void FileSelector::CollectEntries(const std::string& mask) {
  const std::string_view directory = pc::mask_directory(mask);
  ListedDirectory = std::string(directory);
  ListFull = false;
  pc::visit_files(files_, mask, pc::dos_attribute::archive,
                  [&](const pc::DirEntry& found, const std::string& host_path) {
                    // Only names that lead back to this very file are offered: a name
                    // with a backslash or a drive colon in it would name another one.
                    const std::string returned = ListedDirectory + found.name;
                    // Returning true goes on to the next file, so a name that fails the check is
                    // left out without ending the listing.
                    if (pc::existing_host_path(files_, returned) != host_path) return true;
                    // Tested before the store, so a full list is never written past; ListFull is
                    // set only when one more usable file turns up.
                    if (DirCount == DirListEntries) {
                      ListFull = true;
                      return false;
                    }
                    DirList[DirCount] = {found.name, ClampedSize(found.size)};
                    ++DirCount;
                    return true;
                  });
}

void FileSelector::ListDirectory() {
  pc::Console& console = console_;
  DirCount = 0;
  DirList[0] = {};
  console.clear_window();
  screen_.CursorHide();

  std::string mask;
  if (MaskReuse != "1") {
    mask = AskMask();
  } else {
    mask = LastMask;
    console.go_to({.x = 1, .y = 3});
  }
  // The default is stored in LastMask too, so a reused listing repeats "*.*" rather than an empty
  // mask.
  if (mask.empty()) mask = "*.*";
  LastMask = mask;

  CollectEntries(mask);

  screen_.CursorNormal();
  screen_.WriteAtAttr({.row = SortingRow, .column = SortingColumn}, " SORTING ",
                      screen_.LoInverseAttr(), false);
  // Ends the list with an empty name. After a full listing DirCount equals DirListEntries, so the
  // array needs one slot more than that.
  DirList[DirCount] = {};
  // Both bounds are inclusive, and a list of none or one is already in order.
  if (DirCount >= 2) SortDirList(DirList, 0, DirCount - 1);
  screen_.WriteAtAttr({.row = SortingRow, .column = SortingColumn}, std::string(10, ' '),
                      screen_.LoAttr(), false);

  PaintEntries();
  console.write_line();
  console.write_line();
  WriteSummary();
}

void FileSelector::PaintEntries() {
  for (int i = 0; i < DirCount; ++i) {
    // Entries run along the rows: i = 7 goes to row 7 / 5 + 3 = 4 and column 7 % 5 * 16 + 2 = 34.
    screen_.WriteAt({.row = i / 5 + 3, .column = i % 5 * 16 + 2}, ListedName(DirList[i].name),
                    true);
  }
}

void FileSelector::WriteSummary() {
  pc::Console& console = console_;
  // Unknown free space shows as none rather than as a negative number.
  const std::int64_t free_bytes =
      std::max<std::int64_t>(0, files_.free_space(files_.current_drive()));
  console.write("                     (");
  console.write(std::to_string(DirCount));
  console.write(") files      ");
  console.write(std::to_string(free_bytes));
  console.write(" Bytes Free");
  if (ListFull) console.write(" (more not shown)");
  console.write_line();
}

void FileSelector::WriteSelectedSize(int n) {
  // Nothing is listed: no size to show.
  std::string text(8, ' ');
  // n counts from 1 and stays 1 on an empty list, where DirCount is 0, so the eight blanks are
  // kept.
  if (n <= DirCount) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%7ld ", static_cast<long>(DirList[n - 1].size));
    text = digits;
  }
  screen_.WriteAtAttr({.row = SizeRow, .column = SizeColumn}, text, screen_.LoInverseAttr(), false);
}

std::string FileSelector::SelectFile() {
  pc::Console& console = console_;
  ListDirectory();
  screen_.CursorHide();
  // c, r and n move together: c is the column where the name starts, r is one less than its screen
  // row, and n is its number from 1. They keep n = (r - 2) * 5 + (c - 2) / 16 + 1, so entry 8 has
  // r = 3 and c = 34. A move that changed only some of them would highlight one file and return
  // another.
  int c = 2;
  int r = 2;
  int n = 1;

  screen_.WriteAt({.row = HeadingRow, .column = 1},
                  " S E L E C T    F I L E    from    D I R E C T O R Y", true);
  console.write(PurposeText(SelectPurpose));
  console.clear_to_end_of_line();
  SelectPurpose = SelectPurposeNone;
  screen_.WriteAt({.row = HintRow, .column = 1},
                  "Highlight Filename using arrows else Control A to abort.", false);
  screen_.WriteAtAttr({.row = SizeRow, .column = 20}, " Highlighted File Size is ",
                      screen_.LoInverseAttr(), false);

  bool aborted = false;
  for (;;) {
    WriteSelectedSize(n);
    const pc::ScreenPos bar{.row = r + 1, .column = c - 1};
    screen_.FillAttrAt(bar, screen_.HiInverseAttr(), BarCells, false);
    const std::uint8_t key = console.read_key();
    if (key == 0 && console.key_pressed()) {
      const pc::ScanCode scan{console.read_key()};
      // The bar is taken off its old place before r and c change; the next pass paints it at the
      // new one.
      screen_.FillAttrAt(bar, screen_.LoAttr(), BarCells, false);
      switch (scan) {
        case pc::ScanCode::down:
          // Down needs a file directly below: with 7 files, entry 2 can move to 7, but entry 3
          // stays because 8 is not listed.
          if (n + 5 <= DirCount) {
            ++r;
            n += 5;
          }
          break;
        case pc::ScanCode::up:
          if (r > 2) {
            --r;
            n -= 5;
          }
          break;
        case pc::ScanCode::right:
          // The fifth column starts at 66, and 66 + 16 = 82 is past the limit, so the bar stops at
          // the row's end instead of wrapping.
          if (c + 16 <= 68 && n + 1 <= DirCount) {
            c += 16;
            ++n;
          }
          break;
        case pc::ScanCode::left:
          if (c >= 18) {
            c -= 16;
            --n;
          }
          break;
        default:
          break;
      }
    } else if (key == CtrlA) {
      aborted = true;
      SelectAborted = true;
    }
    if (aborted || (key == pc::ascii::carriage_return)) break;
  }

  std::string result;
  // The local flag decides, since SelectAborted may still be true from an earlier call. Enter on
  // an empty list also gives an empty name, because n = 1 is above DirCount = 0.
  if (!aborted && n <= DirCount) result = ListedDirectory + DirList[n - 1].name;
  screen_.CursorNormal();
  return result;
}

}  // namespace kestra
