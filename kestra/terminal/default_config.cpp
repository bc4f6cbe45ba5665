#include "kestra/terminal/default_config.hpp"

namespace kestra {

namespace {
std::uint8_t Attribute(std::uint8_t background, std::uint8_t foreground) {
  // The blink bit is dropped, so a bright background shows as its dim counterpart.
  return static_cast<std::uint8_t>((background * 16 + foreground) & 0x7F);
}
}  // namespace

bool ApplyDefaultConfig(ScreenKit& screen, pc::Console& console) {
  const DefaultColours colours;
  screen.LoAttr = Attribute(colours.lo_background, colours.lo_foreground);
  screen.HiAttr = Attribute(colours.hi_background, colours.hi_foreground);
  screen.LoInverseAttr = Attribute(colours.lo_foreground, colours.lo_background);
  screen.HiInverseAttr = Attribute(colours.hi_foreground, colours.hi_background);
  console.set_text_attr(screen.LoAttr);
  console.clear_window();
  return false;
}

}  // namespace kestra
