/*
 * Keeps the state of an emulated display adapter: mode, cursor, colour register and page memory.
 * set_mode checks the mode against the adapter, resets cursor and colour, then has clear_for_mode
 * blank the memory that mode shows. Colour text and CGA graphics share one array, while mono text
 * and EGA graphics have their own. The text page follows the adapter, not the mode.
 */
#include "pc/video/video.hpp"

#include <algorithm>

namespace pc {

namespace {
constexpr std::array<std::uint8_t, 3> ega_rom_signature_ibm = {'I', 'B', 'M'};
}

Video::Video(Adapter adapter)
    : adapter_(adapter), mode_(adapter == Adapter::mono ? video_mode::mono80 : video_mode::text80) {
  clear_for_mode();
}

bool Video::set_mode(std::uint8_t mode) {
  bool supported = false;
  switch (adapter_) {
    case Adapter::mono:
      supported = mode == video_mode::mono80;
      break;
    case Adapter::cga:
      supported = mode <= video_mode::cga640;
      break;
    case Adapter::ega:
      supported = mode <= video_mode::cga640 || mode == video_mode::ega640;
      break;
  }
  // Refused before anything changes, so the old mode, cursor and screen stay.
  if (!supported) return false;
  mode_ = mode;
  cursor_row_ = 0;
  cursor_column_ = 0;
  cursor_shape_ = mode == video_mode::mono80 ? CursorShape{11, 12} : CursorShape{6, 7};
  // The BIOS resets the colour register on a mode set: palette 1 in 320 x 200,
  // white lit pixels in 640 x 200.
  colour_select_ = mode == video_mode::cga640 ? 0x0F : (mode == video_mode::cga320 ? 0x30 : 0x00);
  // Must follow the change of mode_, which decides what is cleared and how.
  clear_for_mode();
  return true;
}

std::uint8_t Video::columns() const {
  return (mode_ <= video_mode::text40 || mode_ == video_mode::cga320) ? 40 : 80;
}

bool Video::is_text_mode() const {
  return mode_ <= video_mode::text80 || mode_ == video_mode::mono80;
}

void Video::set_cursor(Cell at) {
  // Clamped before the narrowing: a row of -1 becomes 0, where a bare cast would give 255.
  cursor_row_ = static_cast<std::uint8_t>(std::clamp(at.row, 0, text_rows - 1));
  cursor_column_ = static_cast<std::uint8_t>(std::clamp(at.column, 0, text_columns - 1));
}

void Video::set_cursor_shape(std::uint8_t start_line, std::uint8_t end_line) {
  cursor_shape_ = CursorShape{start_line, end_line};
}

void Video::set_colour(std::uint8_t bh, std::uint8_t bl) {
  if (bh == 0) {
    // Keeps the palette bit but replaces intensity along with the colour: 30h with bl 1 becomes
    // 21h.
    colour_select_ = static_cast<std::uint8_t>((colour_select_ & 0xE0) | (bl & 0x1F));
  } else if (bh == 1) {
    colour_select_ = static_cast<std::uint8_t>((colour_select_ & 0xDF) | ((bl & 1) << 5));
  }
}

std::span<std::uint8_t, text_page_bytes> Video::text_page() {
  if (adapter_ == Adapter::mono) return mono_memory_;
  return std::span<std::uint8_t, text_page_bytes>(cga_memory_.data(), text_page_bytes);
}

std::span<const std::uint8_t, text_page_bytes> Video::text_page() const {
  if (adapter_ == Adapter::mono) return mono_memory_;
  return std::span<const std::uint8_t, text_page_bytes>(cga_memory_.data(), text_page_bytes);
}

std::uint8_t Video::rom_byte(std::uint16_t offset) const {
  if (adapter_ != Adapter::ega) return 0xFF;  // nothing answers on the bus
  if (offset == 0) return 0x55;
  if (offset == 1) return 0xAA;
  if (offset >= 0x1E && offset < 0x1E + ega_rom_signature_ibm.size()) {
    return ega_rom_signature_ibm[offset - 0x1E];
  }
  return 0;
}

std::uint8_t Video::read_status_register() {
  // The phase starts at 0, so the first read gives 09h and the second 00h; a loop waiting for
  // either level ends within two reads.
  status_phase_ ^= 1;
  return status_phase_ ? 0x09 : 0x00;
}

void Video::clear_for_mode() {
  if (is_text_mode()) {
    auto fill_text = [](std::span<std::uint8_t> memory) {
      for (std::size_t i = 0; i + 1 < memory.size(); i += 2) {
        memory[i] = ' ';
        memory[i + 1] = 0x07;
      }
    };
    if (adapter_ == Adapter::mono) {
      fill_text(mono_memory_);
    } else {
      // Blanks all 16384 bytes, not just the 4000 of the text page.
      fill_text(cga_memory_);
    }
  } else if (mode_ == video_mode::ega640) {
    ega_memory_.fill(0);
  } else {
    cga_memory_.fill(0);
  }
}

}  // namespace pc
