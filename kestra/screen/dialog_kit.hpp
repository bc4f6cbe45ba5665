#pragma once
// What a dialog draws with: the console's window, cursor and keys, the page's
// cells and attributes, and the pop-ups that save the page under it.

#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"

namespace kestra {

struct DialogKit {
  pc::Console& console;
  ScreenKit& screen;
  PopupWindow& popup;
};

}  // namespace kestra
