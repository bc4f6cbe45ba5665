#pragma once
// The screen colour page: samples of the four colours the attributes are built
// from, stepped with F1-F4, confirmed with F10 and a yes/no question; the text
// already on the screen is recoloured to the new attributes.

#include <cstdint>
#include <span>

#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

// Each attribute byte of the page that equals an old attribute takes the new one; the
// four tests run one after the other on what the previous one left, so a cell can
// change twice.
void RecolourPage(std::span<std::uint8_t> page, const ScreenAttrs& old_attrs,
                  const ScreenAttrs& new_attrs);

class ColourEditor {
 public:
  explicit ColourEditor(DialogKit kit)
      : console_(kit.console), screen_(kit.screen), popup_(kit.popup) {}

  void EditColours();

 private:
  struct Working {
    int lo_foreground, lo_background, hi_foreground, hi_background;
  };
  void DrawSamples(const Working& colours);
  // The scan code of the next F1-F4 or F10; every other key is passed over.
  pc::ScanCode ReadColourKey();
  [[nodiscard]] bool AskSave();

  pc::Console& console_;
  ScreenKit& screen_;
  PopupWindow& popup_;
};

}  // namespace kestra
