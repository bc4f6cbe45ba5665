#include "kestra/pix/picture_viewer.hpp"

namespace kestra {

namespace {
constexpr std::uint8_t ColourService = 0;
constexpr std::uint8_t PaletteService = 1;
constexpr std::uint8_t ColourMask = 0x1F;
constexpr std::uint8_t PaletteMask = 0x01;
}  // namespace

void PictureViewer::ApplyColour() {
  video_.set_colour(ColourService, state_.viewer_colour & ColourMask);
}

void PictureViewer::ApplyPalette() {
  video_.set_colour(PaletteService, state_.viewer_palette & PaletteMask);
}

void PictureViewer::ViewPicture() {
  const picture::PictureSpan buffer = graphics_.PixBuffer();
  graphics_.PageTo(graphics_.ViewSaveBlock());
  graphics_.PageFrom(buffer);
  state_.viewer_colour = buffer[picture::colour_byte];
  state_.viewer_palette = buffer[picture::palette_byte];
  ApplyColour();
  ApplyPalette();

  pc::Console& console = console_;
  for (;;) {
    std::uint8_t key = console.read_key();
    // An extended key's scan code follows at once. The byte read last is taken
    // as a scan code either way, so the letters H, P, K and M act as the arrows.
    if (console.key_pressed()) key = console.read_key();
    const pc::ScanCode scan{key};
    if (scan == pc::ScanCode::up) {
      state_.viewer_colour = static_cast<std::uint8_t>((state_.viewer_colour + 1) % 16);
      ApplyColour();
      buffer[picture::colour_byte] = state_.viewer_colour;
    } else if (scan == pc::ScanCode::down) {
      state_.viewer_colour =
          state_.viewer_colour == 0 ? 15 : static_cast<std::uint8_t>(state_.viewer_colour - 1);
      ApplyColour();
      buffer[picture::colour_byte] = state_.viewer_colour;
    } else if (scan == pc::ScanCode::left || scan == pc::ScanCode::right) {
      state_.viewer_palette = static_cast<std::uint8_t>((state_.viewer_palette + 1) % 2);
      ApplyPalette();
      buffer[picture::palette_byte] = state_.viewer_palette;
    } else {
      break;
    }
  }
  // The adapter keeps the colour and palette last applied.
  graphics_.PageFrom(graphics_.ViewSaveBlock());
  buffer[picture::colour_byte] = state_.viewer_colour;
  buffer[picture::palette_byte] = state_.viewer_palette;
}

}  // namespace kestra
