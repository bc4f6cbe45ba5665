#include "kestra/terminal/keyboard_path.hpp"

#include "kestra/terminal/control_chars.hpp"
#include "pc/console/ascii.hpp"

namespace kestra {

using ascii::Backspace;
using ascii::CtrlQ;
using ascii::CtrlS;
using ascii::Tab;
using pc::ascii::carriage_return;
using pc::ascii::line_feed;

void KeyboardPath::HandleTypedChar(std::uint8_t c) {
  switch (c) {
    case Backspace:
      TypeBackspace();
      break;
    case carriage_return:
      TypeEnter();
      break;
    case CtrlQ:
    case CtrlS:
      SendWaitingCts(c);
      break;
    case Tab:
      TypeTab();
      break;
    default:
      TypeOrdinary(c);
      break;
  }
}

void KeyboardPath::TypeBackspace() {
  split_.Write("\b  \b\b");
  split_.MarkTypingPosition();
  if (!TypedLine.empty()) TypedLine.pop_back();
  SendWaitingCts(Backspace);
}

void KeyboardPath::TypeEnter() {
  split_.Write(" ");
  split_.WriteLine();
  split_.MarkTypingPosition();
  split_.EnterReceiveWindow();
  EchoToReceiveWindow();
  SendWaitingCts(carriage_return);
  LastTypedLine = TypedLine;
  TypedLine.clear();
  split_.KeepReceiveCursor();
  // A partly received line is forgotten.
  received_.ForgetLine();
}

void KeyboardPath::TypeTab() {
  // A tab never reaches the TNC as such: it becomes blanks to the next multiple of 8.
  do {
    if (TypedLine.size() < TypedLineCapacity) TypedLine += ' ';
    split_.Write(" ");
    SendWaitingCts(' ');
  } while (TypedLine.size() % 8 != 0);
  split_.MarkTypingPosition();
}

void KeyboardPath::TypeOrdinary(std::uint8_t c) {
  SendWaitingCts(c);
  console_.write(c);
  if (TypedLine.size() < TypedLineCapacity) TypedLine += static_cast<char>(c);
  if (TypedLine.size() > WrapAbove) {
    split_.Write(" ");
    split_.KeepTypingCursor();
    EchoTypedLine();
    split_.EnterTypingWindow();
    // Only the character that causes a wrap is printed.
    if (c != line_feed) printer_.write(c);
  }
  split_.MarkTypingPosition();
}

void KeyboardPath::EchoTypedLine() {
  split_.EnterReceiveWindow();
  EchoToReceiveWindow();
  TypedLine.clear();
  split_.KeepReceiveCursor();
}

void KeyboardPath::EchoToReceiveWindow() {
  if (watcher_ != nullptr) watcher_->EchoBegins();
  split_.Write(TypedLine);
  split_.Write("\n\r");
  if (watcher_ != nullptr) watcher_->EchoEnds();
}

void KeyboardPath::SendWaitingCts(std::uint8_t c) {
  if (c < 0x80 || air_ == AirCharset::cp437) {
    SendByteWaitingCts(c);
  } else {
    for (const char byte : EncodeForAir(air_, c))
      SendByteWaitingCts(static_cast<std::uint8_t>(byte));
  }
  if (watcher_ != nullptr) watcher_->Sent(c);
}

void KeyboardPath::SendByteWaitingCts(std::uint8_t c) {
  bool message_shown = false;
  std::uint64_t shown_at_tick = 0;
  // A port that could not be opened takes nothing: waiting for its CTS would only
  // hold the keyboard until the operator gives up.
  for (bool first_pass = true; com_.IsOpen(); first_pass = false) {
    const bool cts = com_.CtsReady();
    const bool transmitter_ready = com_.TransmitterReady();
    // Keys come in bursts here (a paste, a fast typist between two screen
    // updates): a key already waiting behind a byte the line takes at once, or
    // once its transmitter has room again, is the next character, not a call for
    // the prompt. Only a wait for CTS opens it.
    if (first_pass && cts && transmitter_ready) break;
    if (!cts && !message_shown) {
      screen_.WriteAtAttr({.row = 24, .column = 23}, WaitingCtsMessage, screen_.LoInverseAttr(),
                          false);
      message_shown = true;
      shown_at_tick = timing_.clock.tick_count();
    }
    if (!cts && !flow_hint_shown_ && message_shown &&
        timing_.clock.tick_count() - shown_at_tick >= FlowHintAfterTicks) {
      ShowFlowHint();
    }
    if ((!cts || !operator_continue_) && console_.key_pressed()) OperatorInterrupt();
    if (cts && transmitter_ready) break;
    if (!operator_continue_) break;
    timing_.idle.poll(false);
  }
  com_.WriteByte(c);
  if (message_shown)
    screen_.WriteAtAttr({.row = 24, .column = 23}, std::string(28, ' '), screen_.LoAttr(), false);
}

void KeyboardPath::ShowFlowHint() {
  flow_hint_shown_ = true;
  pc::Console& console = console_;
  const pc::ScreenPos top_left{console.window_top(), console.window_left()};
  const pc::ScreenPos bottom_right{console.window_bottom(), console.window_right()};
  const CursorWord cursor = split_.SaveCursor();
  split_.EnterReceiveWindow();
  // On a row of its own, wherever the received text left the cursor.
  if (console.where_x() != 1) split_.WriteLine();
  split_.WriteLine(FlowHint);
  split_.KeepReceiveCursor();
  console.window(top_left, bottom_right);
  split_.SetCursor(cursor);
}

void KeyboardPath::OperatorInterrupt() {
  pc::Console& console = console_;
  // The key is thrown away whole: an extended key's scan code goes with it.
  if (console.key_pressed() && console.read_key() == 0 && console.key_pressed()) {
    console.read_key();
  }
  if (!operator_continue_) return;

  // The pop-up gives back its own record of the window, not the split screen's
  // typing or receive window: keep ours and put it back afterwards.
  const pc::ScreenPos top_left{console.window_top(), console.window_left()};
  const pc::ScreenPos bottom_right{console.window_bottom(), console.window_right()};
  const CursorWord cursor = split_.SaveCursor();

  popup_.PopupOpen({.row = 20, .column = 20}, {.row = 25, .column = 60}, "Operator Interrupt",
                   screen_.LoAttr());
  screen_.WriteAt({.row = 23, .column = 22}, "Continue Y/N : ", true);
  screen_.CursorNormal();
  std::uint8_t answer = 0;
  while (answer != 'Y' && answer != 'N') {
    answer = console.read_key();
    // An extended key's scan code is no answer, whatever letter its value spells.
    if (answer == 0) {
      console.read_key();
      continue;
    }
    if (answer >= 'a' && answer <= 'z') answer = static_cast<std::uint8_t>(answer - 'a' + 'A');
  }
  screen_.CursorHide();
  operator_continue_ = answer == 'Y';
  popup_.PopupClose();

  console.window(top_left, bottom_right);
  split_.SetCursor(cursor);
}

}  // namespace kestra
