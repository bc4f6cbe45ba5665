/*
 * Writes characters and attributes straight into the text page, handles the cursor and copies
 * pages. A cell is two bytes, the character and then its attribute, and a row is 160 bytes. The
 * run writers share PaintRun, which gets its start from OffsetOf and steps cell by cell, while
 * PutChar and PutAttr drop whatever falls outside the page. Positions are 1-based here but 0-based
 * in the video cursor, so the cursor methods convert. VideoPut and VideoGet copy in words and,
 * with snow checking on, time each word to the retrace.
 */
#include "kestra/screen/screen_kit.hpp"

#include <algorithm>
#include <functional>

namespace kestra {

namespace {
// Signed, like the offsets, so that an offset before the page compares as negative instead of
// wrapping to a huge number.
constexpr long PageBytes = static_cast<long>(pc::text_page_bytes);
constexpr long RowBytes = 160;
constexpr std::uint8_t MonoMode = pc::video_mode::mono80;
constexpr std::uint8_t DisplayOff = 0x01;  // horizontal or vertical retrace
// Bits 0 and 3; on the CGA status register bit 3 marks the vertical retrace.
constexpr std::uint8_t AnyRetrace = 0x09;
// A status register that never changes must not hang a copy.
constexpr int MaxStatusReads = 1 << 16;

// A position as the byte-wide registers hold it.
long Byte(int value) {
  // Keeps the low eight bits: 257 becomes 1.
  return static_cast<std::uint8_t>(value);
}
}  // namespace

ScreenKit::ScreenKit(pc::Video& video, pc::Console& console) : video_(video), console_(console) {}

// Monochrome and grey modes get light grey on black, the others green on black, with matching
// bright and inverse forms. The pop-up hook is empty while no PopupWindow exists.
void ScreenKit::ScreenInit() {
  const std::uint8_t mode = video_.mode();
  const bool grey = mode == MonoMode || mode == pc::video_mode::text80_grey;
  attrs_.lo = grey ? 0x07 : 0x02;
  attrs_.hi = grey ? 0x0F : 0x0A;
  attrs_.lo_inverse = grey ? 0x70 : 0x20;
  console_.text_color(grey ? 7 : 2);
  if (popup_reset_) popup_reset_();
}

// Row 0 stands for the hardware cursor's place, and the column is then ignored.
long ScreenKit::OffsetOf(pc::ScreenPos at) const {
  if (Byte(at.row) == 0) {
    return video_.cursor_row() * RowBytes + video_.cursor_column() * 2L;
  }
  // Row 3, column 5 gives 2 x 160 + 4 x 2 = 328.
  return (Byte(at.row) - 1) * RowBytes + (Byte(at.column) - 1) * 2;
}

// The test covers both bytes of the cell, so PutChar and PutAttr accept or drop the same cells.
void ScreenKit::PutChar(long offset, std::uint8_t ch) {
  if (offset >= 0 && offset + 1 < PageBytes) Screen()[static_cast<std::size_t>(offset)] = ch;
}

// Takes the offset of the cell, not of the attribute byte, which lies one further on.
void ScreenKit::PutAttr(long offset, std::uint8_t attr) {
  if (offset >= 0 && offset + 1 < PageBytes) Screen()[static_cast<std::size_t>(offset + 1)] = attr;
}

// Takes the offset just past a run. Offset 328 is row 2, column 4 counted from 0; a run ending in
// the last column of the first row gives 160, the start of the next row.
void ScreenKit::MoveCursorAfter(long offset) {
  offset = std::max(offset, 0L);
  video_.set_cursor(
      {static_cast<int>(offset / RowBytes), static_cast<int>((offset % RowBytes) / 2)});
}

// Cells follow each other in memory, so a run that passes column 80 goes on in the next row.
// Callers that must stay in one row limit the count themselves, as EditField does.
template <typename PaintCell>
void ScreenKit::PaintRun(pc::ScreenPos at, std::size_t count, bool move_cursor,
                         PaintCell paint_cell) {
  // Nothing to paint leaves the cursor where it is, even when asked to move it.
  if (count == 0) return;
  long offset = OffsetOf(at);
  for (std::size_t i = 0; i < count; ++i, offset += 2) paint_cell(offset, i);
  if (move_cursor) MoveCursorAfter(offset);
}

// Attributes stay as they are, which is how the field editor's inverse colour survives its
// redraws.
void ScreenKit::WriteAt(pc::ScreenPos at, std::string_view text, bool move_cursor) {
  PaintRun(at, text.size(), move_cursor, [&](long offset, std::size_t i) {
    PutChar(offset, static_cast<std::uint8_t>(text[i]));
  });
}

void ScreenKit::WriteAtAttr(pc::ScreenPos at, std::string_view text, std::uint8_t attr,
                            bool move_cursor) {
  PaintRun(at, text.size(), move_cursor, [&](long offset, std::size_t i) {
    PutChar(offset, static_cast<std::uint8_t>(text[i]));
    PutAttr(offset, attr);
  });
}

// The count is a byte, so one call reaches at most 255 cells.
void ScreenKit::FillCharsAt(pc::ScreenPos at, std::uint8_t ch, std::uint8_t count,
                            bool move_cursor) {
  PaintRun(at, count, move_cursor, [&](long offset, std::size_t) { PutChar(offset, ch); });
}

void ScreenKit::FillCellsAt(pc::ScreenPos at, std::uint8_t ch, std::uint8_t count,
                            std::uint8_t attr, bool move_cursor) {
  PaintRun(at, count, move_cursor, [&](long offset, std::size_t) {
    PutChar(offset, ch);
    PutAttr(offset, attr);
  });
}

// Recolours cells without touching their characters; EditField uses it to take the inverse colour
// off again.
void ScreenKit::FillAttrAt(pc::ScreenPos at, std::uint8_t attr, std::uint8_t count,
                           bool move_cursor) {
  PaintRun(at, count, move_cursor, [&](long offset, std::size_t) { PutAttr(offset, attr); });
}

// Both corners belong to the box: rows 2 to 4 are three rows. Row 0 does not mean the cursor here;
// it lies above the page, and its cells are dropped one by one. A box with its corners reversed
// paints nothing.
void ScreenKit::FillBox(pc::ScreenPos top_left, pc::ScreenPos bottom_right, std::uint8_t ch,
                        std::uint8_t attr) {
  const long top = Byte(top_left.row);
  const long left = Byte(top_left.column);
  const long bottom = Byte(bottom_right.row);
  const long right = Byte(bottom_right.column);
  if (bottom < top || right < left) return;
  const long rows = bottom - top + 1;
  const long columns = right - left + 1;
  const long start = (top - 1) * RowBytes + (left - 1) * 2;
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < columns; ++c) {
      const long offset = start + r * RowBytes + c * 2;
      PutChar(offset, ch);
      PutAttr(offset, attr);
    }
  }
}

// Sets the console's flag together with this one, so that direct copies and console output follow
// the same setting.
void ScreenKit::SetSnowCheck(bool on) {
  snow_check_ = on;
  console_.snow_check = on;
}

// Snow comes from colour adapter memory being used while the display reads it, so monochrome mode
// skips the waits.
bool ScreenKit::SnowWaits() const {
  return snow_check_ && video_.mode() != MonoMode;
}

std::uint8_t ScreenKit::Status() {
  return video_.read_status_register();
}

namespace {

// Word copy in the direction that keeps an overlapping move correct; each word goes
// through move_word(source_offset, destination_offset).
template <typename MoveWord>
void CopyWords(const std::uint8_t* source, const std::uint8_t* destination, std::size_t words,
               MoveWord move_word) {
  // std::greater orders pointers into unrelated buffers, where a plain comparison is unspecified.
  // If the destination lies one word above the source, an ascending copy would overwrite the
  // second word before reading it; the descending loop avoids that.
  if (std::greater<const std::uint8_t*>()(source, destination)) {
    for (std::size_t w = 0; w < words; ++w) move_word(w * 2);
  } else {
    for (std::size_t w = words; w-- > 0;) move_word(w * 2);
  }
}

// The smallest of the three sizes wins, so neither span is overrun. An odd last byte is not
// copied: 161 bytes make 80 words.
std::size_t WordsToCopy(std::size_t source_size, std::size_t destination_size,
                        std::uint16_t byte_count) {
  return std::min({source_size, destination_size, std::size_t{byte_count}}) / 2;
}

}  // namespace

void ScreenKit::VideoPut(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                         std::uint16_t byte_count) {
  const std::size_t words = WordsToCopy(source.size(), destination.size(), byte_count);
  const bool timed = SnowWaits();
  CopyWords(source.data(), destination.data(), words, [&](std::size_t at) {
    // Both bytes are fetched before the wait, so that just the two writes remain to be done when
    // the retrace starts.
    const std::uint8_t low = source[at];
    const std::uint8_t high = source[at + 1];
    if (timed) {
      // Let a retrace under way pass, then write as the next one begins.
      for (int i = 0; i < MaxStatusReads && (Status() & DisplayOff) != 0; ++i) {
      }
      for (int i = 0; i < MaxStatusReads && (Status() & AnyRetrace) == 0; ++i) {
      }
    }
    destination[at] = low;
    destination[at + 1] = high;
  });
}

void ScreenKit::VideoGet(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                         std::uint16_t byte_count) {
  const std::size_t words = WordsToCopy(source.size(), destination.size(), byte_count);
  const bool timed = SnowWaits();
  CopyWords(source.data(), destination.data(), words, [&](std::size_t at) {
    if (timed) {
      for (int i = 0; i < MaxStatusReads && (Status() & DisplayOff) != 0; ++i) {
      }
      for (int i = 0; i < MaxStatusReads && (Status() & DisplayOff) == 0; ++i) {
      }
    }
    // Here the reads are the ones that touch the screen, so the wait comes before them; the writes
    // go to the saved copy.
    const std::uint8_t low = source[at];
    const std::uint8_t high = source[at + 1];
    destination[at] = low;
    destination[at + 1] = high;
  });
}

// Unlike OffsetOf, row 0 does not mean the cursor: it falls before the page and gives 0, as does a
// place past its end.
std::uint8_t ScreenKit::AttrAt(pc::ScreenPos at) const {
  const long offset = (Byte(at.row) - 1) * RowBytes + (Byte(at.column) - 1) * 2 + 1;
  if (offset < 0 || offset >= PageBytes) return 0;
  return video_.text_page()[static_cast<std::size_t>(offset)];
}

std::uint8_t ScreenKit::CursorColumn() const {
  return static_cast<std::uint8_t>(video_.cursor_column() + 1);
}

std::uint8_t ScreenKit::CursorRow() const {
  return static_cast<std::uint8_t>(video_.cursor_row() + 1);
}

void ScreenKit::CursorTo(pc::ScreenPos at) {
  video_.set_cursor({static_cast<int>(Byte(at.row)) - 1, static_cast<int>(Byte(at.column)) - 1});
}

// Bit 5 of the start line switches the cursor off; its position is kept.
void ScreenKit::CursorHide() {
  video_.set_cursor_shape(0x30, 0x00);
}

// The bottom lines of the character cell: 11-13 of the 14 in monochrome, 6-7 of the 8 on a colour
// adapter.
void ScreenKit::CursorNormal() {
  if (video_.mode() == MonoMode) {
    video_.set_cursor_shape(0x0B, 0x0D);
  } else {
    video_.set_cursor_shape(0x06, 0x07);
  }
}

void ScreenKit::CursorBlock() {
  video_.set_cursor_shape(0x00, video_.mode() == MonoMode ? 0x0D : 0x07);
}

std::span<std::uint8_t> ScreenKit::Screen() {
  return video_.text_page();
}

}  // namespace kestra
