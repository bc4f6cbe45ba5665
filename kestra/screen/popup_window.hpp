#pragma once
// Framed pop-ups that save the whole text page on the heap and restore it, with
// the console window and cursor, when they close; nested up to 30 deep.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"
#include "pc/dos/heap.hpp"

namespace kestra {

class PopupWindow {
 public:
  static constexpr int MaxDepth = 30;
  // A top-left corner in row 0 asks for the whole page without a frame.
  static constexpr pc::ScreenPos FullPage{.row = 0, .column = 0};

  // on_out_of_memory runs before the program ends with " Out of Memory!!!" (ClosePort).
  // Hooks Reset into screen.ScreenInit for as long as this object lives.
  PopupWindow(pc::Console& console, pc::Heap& heap, ScreenKit& screen,
              std::function<void()> on_out_of_memory);
  ~PopupWindow();
  PopupWindow(const PopupWindow&) = delete;
  PopupWindow& operator=(const PopupWindow&) = delete;

  // Called by ScreenInit: depth 0, bounds 1, 1, 25, 80, double-line frame.
  void Reset();

  // The frame's corners; a top row of 0 opens a full-screen page.
  // Throws pc::ProgramExit{0} after the out-of-memory message.
  void PopupOpen(pc::ScreenPos top_left, pc::ScreenPos bottom_right, std::string_view title,
                 std::uint8_t attr);
  void PopupClose();
  void DrawFrame(pc::ScreenPos top_left, pc::ScreenPos bottom_right, std::string_view title,
                 std::uint8_t attr);

  int Depth() const { return depth_; }
  struct Bounds {
    std::uint8_t top = 1, left = 1, bottom = 25, right = 80;
  };
  Bounds CurrentBounds() const { return bounds_; }

 private:
  struct Entry {
    pc::HeapBlock saved_page;
    Bounds bounds;
    int cursor_column = 1;
    int cursor_row = 1;
  };
  [[noreturn]] void OutOfMemory();

  // Corners top left, top right, bottom left, bottom right, then horizontal, vertical.
  static constexpr std::array<std::uint8_t, 6> DoubleLineFrame = {0xC9, 0xBB, 0xC8,
                                                                  0xBC, 0xCD, 0xBA};

  pc::Console& console_;
  pc::Heap& heap_;
  ScreenKit& screen_;
  std::function<void()> on_out_of_memory_;
  std::array<Entry, MaxDepth + 1> stack_{};
  int depth_ = 0;
  Bounds bounds_{};
  std::array<std::uint8_t, 6> frame_ = DoubleLineFrame;
};

}  // namespace kestra
