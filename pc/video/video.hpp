#pragma once
// The PC's video adapter as memory: text page, CGA and EGA graphics pages, the
// BIOS video services the programs use, and the adapter's identity bytes.
// Program code writes the pages directly; front-ends only read them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/video/text_position.hpp"

namespace pc {

enum class Adapter { cga, ega, mono };

inline constexpr std::size_t text_page_bytes = 4000;  // 80 x 25 cells, character then attribute
inline constexpr std::size_t cga_page_bytes = 16384;  // B800:0000, two interleaved banks
inline constexpr std::size_t ega_page_bytes = 28000;  // A000:0000, 640 x 350, one bit a pixel
inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
// The corners of the whole text page, as a console window or a pop-up takes them.
inline constexpr ScreenPos screen_top_left{.row = 1, .column = 1};
inline constexpr ScreenPos screen_bottom_right{.row = text_rows, .column = text_columns};

// Video modes the BIOS service sets.
namespace video_mode {
inline constexpr std::uint8_t text40 = 0x01;
inline constexpr std::uint8_t text80_grey = 0x02;
inline constexpr std::uint8_t text80 = 0x03;
inline constexpr std::uint8_t cga320 = 0x04;  // 320 x 200, 4 colours
inline constexpr std::uint8_t cga640 = 0x06;  // 640 x 200, 2 colours
inline constexpr std::uint8_t mono80 = 0x07;
inline constexpr std::uint8_t ega640 = 0x10;  // 640 x 350, 16 colours
}  // namespace video_mode

struct CursorShape {
  std::uint8_t start_line = 6;
  std::uint8_t end_line = 7;
  // Bit 5 of the start line (or a start of 20h and more) turns the cursor off.
  [[nodiscard]] bool hidden() const { return (start_line & 0x20) != 0; }
  bool operator==(const CursorShape&) const = default;
};

class Video {
 public:
  explicit Video(Adapter adapter = Adapter::ega);

  Adapter adapter() const { return adapter_; }

  // BIOS video service 00h. A mode the adapter cannot show is ignored (returns false;
  // the BIOS tells nothing, so programs need not look).
  // A mode set clears the screen, homes the cursor and resets its shape.
  bool set_mode(std::uint8_t mode);
  // BIOS video service 0Fh and the mode byte at 0040:0049.
  std::uint8_t mode() const { return mode_; }
  std::uint8_t columns() const;
  std::uint8_t active_page() const { return 0; }
  [[nodiscard]] bool is_text_mode() const;

  // BIOS services 02h/03h on page 0; clamped to the screen.
  void set_cursor(Cell at);
  std::uint8_t cursor_row() const { return cursor_row_; }
  std::uint8_t cursor_column() const { return cursor_column_; }
  // BIOS service 01h.
  void set_cursor_shape(std::uint8_t start_line, std::uint8_t end_line);
  CursorShape cursor_shape() const { return cursor_shape_; }

  // BIOS service 0Bh. bh 0: background (and border) colour from bl, bits 0-4;
  // bh 1: palette bl & 1. Other bh values are ignored.
  void set_colour(std::uint8_t bh, std::uint8_t bl);
  // The CGA colour select register (3D9h): bits 0-3 colour, bit 4 intensity, bit 5 palette.
  std::uint8_t colour_select() const { return colour_select_; }

  // The text page of the current adapter: B000:0000 on mono, else B800:0000.
  std::span<std::uint8_t, text_page_bytes> text_page();
  std::span<const std::uint8_t, text_page_bytes> text_page() const;
  std::uint16_t text_segment() const { return adapter_ == Adapter::mono ? 0xB000 : 0xB800; }
  // The CGA graphics page at B800:0000 (its first 4000 bytes are the colour text page).
  std::span<std::uint8_t, cga_page_bytes> cga_page() { return cga_memory_; }
  std::span<const std::uint8_t, cga_page_bytes> cga_page() const { return cga_memory_; }
  // The EGA graphics page at A000:0000; a byte written goes to all four planes,
  // so a set bit shows white.
  std::span<std::uint8_t, ega_page_bytes> ega_page() { return ega_memory_; }
  std::span<const std::uint8_t, ega_page_bytes> ega_page() const { return ega_memory_; }

  // A byte of the video ROM at C000:offset; only an EGA has one.
  std::uint8_t rom_byte(std::uint16_t offset) const;

  // CGA status register 3DAh; bit 0 display enable off, bit 3 vertical retrace.
  // Alternates on every read, so retrace waits always end.
  std::uint8_t read_status_register();

  // The speaker: counted so a front-end can ring the terminal bell.
  void bell() { ++bell_count_; }
  std::uint32_t bell_count() const { return bell_count_; }

 private:
  void clear_for_mode();

  Adapter adapter_;
  std::uint8_t mode_;
  std::uint8_t cursor_row_ = 0;
  std::uint8_t cursor_column_ = 0;
  CursorShape cursor_shape_{};
  std::uint8_t colour_select_ = 0;
  std::uint8_t status_phase_ = 0;
  std::uint32_t bell_count_ = 0;
  std::array<std::uint8_t, cga_page_bytes> cga_memory_{};
  std::array<std::uint8_t, text_page_bytes> mono_memory_{};
  std::array<std::uint8_t, ega_page_bytes> ega_memory_{};
};

// Offset of cell (row, column), both from 0, in the text page.
constexpr std::size_t text_cell_offset(int row, int column) {
  return static_cast<std::size_t>(row) * 160 + static_cast<std::size_t>(column) * 2;
}

}  // namespace pc
