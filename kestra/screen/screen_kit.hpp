#pragma once
// Direct writes into the text page at absolute positions (pc::ScreenPos: rows 1-25,
// columns 1-80; row 0 means "at the hardware cursor"), block copies between the page and
// buffers with retrace timing when SnowCheck is set, the cursor services, and the
// colour attributes the whole program paints with.

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "pc/console/console.hpp"
#include "pc/video/text_position.hpp"
#include "pc/video/video.hpp"

namespace kestra {

// The four colour attributes the whole program paints with.
struct ScreenAttrs {
  std::uint8_t lo = 0x02;
  std::uint8_t hi = 0x0A;
  std::uint8_t lo_inverse = 0x20;
  std::uint8_t hi_inverse = 0x70;
};

class ScreenKit {
 public:
  ScreenKit(pc::Video& video, pc::Console& console);

  // Start attributes by video mode, the console's foreground colour, and the pop-up
  // stack reset through the hook below.
  void ScreenInit();
  // What ScreenInit runs to reset the pop-up stack. A PopupWindow sets this itself
  // when it is constructed (and clears it when destroyed), so callers need not.
  void SetPopupReset(std::function<void()> reset) { popup_reset_ = std::move(reset); }

  // Rows and columns are taken modulo 256, as the byte-wide registers would.
  void WriteAt(pc::ScreenPos at, std::string_view text, bool move_cursor);
  void WriteAtAttr(pc::ScreenPos at, std::string_view text, std::uint8_t attr, bool move_cursor);
  void FillCharsAt(pc::ScreenPos at, std::uint8_t ch, std::uint8_t count, bool move_cursor);
  void FillCellsAt(pc::ScreenPos at, std::uint8_t ch, std::uint8_t count, std::uint8_t attr,
                   bool move_cursor);
  void FillAttrAt(pc::ScreenPos at, std::uint8_t attr, std::uint8_t count, bool move_cursor);
  void FillBox(pc::ScreenPos top_left, pc::ScreenPos bottom_right, std::uint8_t ch,
               std::uint8_t attr);

  // Copy byte_count / 2 words; buffers and the page alike (use Screen() for the page).
  // The count is cut to what both spans hold.
  void VideoPut(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                std::uint16_t byte_count);
  void VideoGet(std::span<const std::uint8_t> source, std::span<std::uint8_t> destination,
                std::uint16_t byte_count);

  std::uint8_t AttrAt(pc::ScreenPos at) const;
  std::uint8_t CursorColumn() const;
  std::uint8_t CursorRow() const;
  void CursorTo(pc::ScreenPos at);
  void CursorHide();
  void CursorNormal();
  void CursorBlock();

  // The screen pointer: the whole text page.
  std::span<std::uint8_t> Screen();

  // Retrace waits on a colour adapter, for this kit's copies and the console's
  // own output alike: set here only, so the two never differ.
  [[nodiscard]] bool SnowCheck() const { return snow_check_; }
  void SetSnowCheck(bool on);

  // Set by ScreenInit, then by the configuration when it is loaded and the colour
  // editor when the operator keeps new colours.
  std::uint8_t LoAttr() const { return attrs_.lo; }
  std::uint8_t HiAttr() const { return attrs_.hi; }
  std::uint8_t LoInverseAttr() const { return attrs_.lo_inverse; }
  std::uint8_t HiInverseAttr() const { return attrs_.hi_inverse; }
  const ScreenAttrs& Attrs() const { return attrs_; }
  void SetAttrs(const ScreenAttrs& attrs) { attrs_ = attrs; }

 private:
  // Byte offset of a cell in the page; row 0 is the hardware cursor. Bad positions give
  // offsets outside the page, where every writer drops its cells.
  long OffsetOf(pc::ScreenPos at) const;
  void PutChar(long offset, std::uint8_t ch);
  void PutAttr(long offset, std::uint8_t attr);
  void MoveCursorAfter(long offset);
  // Paints count cells from at on, each by paint_cell(offset, index).
  template <typename PaintCell>
  void PaintRun(pc::ScreenPos at, std::size_t count, bool move_cursor, PaintCell paint_cell);
  [[nodiscard]] bool SnowWaits() const;
  std::uint8_t Status();

  pc::Video& video_;
  pc::Console& console_;
  std::function<void()> popup_reset_;
  bool snow_check_ = false;
  ScreenAttrs attrs_;
};

}  // namespace kestra
