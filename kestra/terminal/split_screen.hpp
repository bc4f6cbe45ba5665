#pragma once
// The terminal's split screen: the receive window (rows 1-18), the two rule rows
// with the status row between them, and the typing window (rows 22-25) whose
// position a block character marks.

#include <cstdint>
#include <string_view>

#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/terminal_state.hpp"
#include "kestra/terminal/text_watcher.hpp"
#include "pc/console/console.hpp"
#include "pc/video/video.hpp"

namespace kestra {

class SplitScreen {
 public:
  static constexpr int ReceiveTop = 1;
  static constexpr int ReceiveBottom = 18;
  static constexpr int TypingTop = 22;
  static constexpr int TypingBottom = 25;
  static constexpr std::uint8_t DoubleLine = 0xCD;
  static constexpr std::uint8_t Block = 0xDB;

  SplitScreen(pc::Video& video, pc::Console& console, ScreenKit& screen)
      : video_(video), console_(console), screen_(screen) {}

  // The BIOS cursor of page 0 as a cursor word, and back.
  CursorWord SaveCursor() const;
  void SetCursor(CursorWord word);

  // Where each window's cursor was left, kept here alone.
  CursorWord ReceiveCursor() const { return cursors_.ReceiveCursor; }
  CursorWord TypingCursor() const { return cursors_.TypingCursor; }
  // ReceiveCursor := cursor; TypingCursor := cursor; TypingCursor to row 22, column 1.
  void KeepReceiveCursor() { cursors_.ReceiveCursor = SaveCursor(); }
  void KeepTypingCursor() { cursors_.TypingCursor = SaveCursor(); }
  void HomeTypingCursor() {
    cursors_.TypingCursor = MakeCursorWord({.row = TypingTop - 1, .column = 0});
  }

  void EnterReceiveWindow();
  void EnterTypingWindow();
  void ClearReceiveWindow();

  // Clears the screen in LoAttr and draws rows 19 and 21.
  void DrawLayout();
  // TypingCursor := cursor, and the block drawn there without moving the cursor.
  void MarkTypingPosition();
  // A message line in the typing window, then the block where typing goes on.
  void WriteTypingNotice(std::string_view text);

  // Text in the current window of the console.
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  // Also told what Write and WriteLine put into the receive window.
  void SetWatcher(TextWatcher* watcher) { watcher_ = watcher; }

 private:
  void Tell(std::string_view text);

  TextWatcher* watcher_ = nullptr;
  pc::Video& video_;
  pc::Console& console_;
  ScreenKit& screen_;
  struct {
    CursorWord ReceiveCursor{};
    CursorWord TypingCursor = MakeCursorWord({.row = 21, .column = 0});
  } cursors_;
};

}  // namespace kestra
