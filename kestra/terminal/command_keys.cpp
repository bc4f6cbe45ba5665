/*
 * Turns one keystroke into either a command carried out here or a character handed back for the
 * caller to type. ReadCommandKey reads the key; a zero byte with another key behind it makes that
 * second byte a scan code, which ExtendedKey acts on. Text for the TNC goes out byte by byte
 * through the keyboard path, so the operator can break off a wait for CTS. The commands share the
 * split screen's windows and cursors, and several put the cursor back at the typing position when
 * they are done.
 */
#include "kestra/terminal/command_keys.hpp"

#include "kestra/terminal/control_chars.hpp"
#include "kestra/terminal/help_text.hpp"
#include "tnc/tnc_commands.hpp"

namespace kestra {

using ascii::Backspace;
using ascii::Esc;

std::uint8_t CommandKeys::ReadCommandKey() {
  pc::Console& console = console_;
  std::uint8_t c = console.read_key();
  // The second read happens only when a key is waiting, so a lone zero byte is returned as 0
  // instead of blocking here.
  if (c == 0 && console.key_pressed()) c = ExtendedKey(pc::ScanCode{console.read_key()});
  if (c == Esc) {
    // Esc never reaches the TNC.
    split_.ClearReceiveWindow();
    split_.SetCursor(split_.ReceiveCursor());
    c = 0;
  }
  return c;
}

std::uint8_t CommandKeys::ExtendedKey(pc::ScanCode scan) {
  switch (scan) {
    case pc::ScanCode::f1:
      split_.EnterReceiveWindow();
      keyboard_.SendWaitingCts(tnc::command_char);
      break;
    case pc::ScanCode::f2:
      ConverseCommand();
      break;
    case pc::ScanCode::ctrl_end:
      SendLastLineAgain();
      break;
    case pc::ScanCode::h:  // Alt-H
      ShowHelp();
      break;
    case pc::ScanCode::q:  // Alt-Q
      shutdown_.ExitProgram();
    case pc::ScanCode::s:  // Alt-S
      ToggleSnowCheck();
      break;
    case pc::ScanCode::del:
      // Del is the one extended key that yields a character: as 8 it takes the same way as
      // Backspace in HandleTypedChar.
      return Backspace;
    case pc::ScanCode::page_up:
      if (open_scrollback_) open_scrollback_();
      break;
    case pc::ScanCode::alt_f1:
      if (sender_ != nullptr) {
        sender_->AutoSend();
        split_.SetCursor(split_.TypingCursor());
      }
      break;
    case pc::ScanCode::y:  // Alt-Y
      if (yapp_ != nullptr) {
        yapp_->YappSend();
        split_.SetCursor(split_.TypingCursor());
      }
      break;
    default:
      if (files_ != nullptr) FileCommand(scan);
      break;
  }
  return 0;
}

void CommandKeys::SendWaitingCts(std::string_view text) {
  // Each byte is a PC character, which the keyboard path encodes for the air, so text must not be
  // encoded before it comes here.
  for (const char c : text) keyboard_.SendWaitingCts(static_cast<std::uint8_t>(c));
}

void CommandKeys::FileCommand(pc::ScanCode scan) {
  switch (scan) {
    case pc::ScanCode::f3:
      files_->PortSetupDialog();
      break;
    case pc::ScanCode::f10:
      DirectoryView();
      break;
    case pc::ScanCode::ctrl_f5:
      files_->DeleteFiles();
      break;
    case pc::ScanCode::ctrl_f10:
      files_->SaveConfig();
      break;
    case pc::ScanCode::d:  // Alt-D
      files_->ChangeDriveDir();
      break;
    case pc::ScanCode::g:  // Alt-G
      files_->EditColours();
      break;
    default:
      break;
  }
}

void CommandKeys::DirectoryView() {
  pc::Console& console = console_;
  popup_.PopupOpen(PopupWindow::FullPage, PopupWindow::FullPage, "", screen_.LoAttr());
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  files_->ListDirectory();
  screen_.WriteAt({.row = 24, .column = 20}, "Hit any key to return. ", true);
  console.read_key();
  // The scan code of an extended key, and anything typed ahead, go too.
  while (console.key_pressed()) console.read_key();
  popup_.PopupClose();
  // Closing the pop-up does not bring back the split screen's own window, so the receive window is
  // entered explicitly.
  split_.EnterReceiveWindow();
}

void CommandKeys::ConverseCommand() {
  SendWaitingCts(tnc::conv_line);
  split_.EnterReceiveWindow();
  split_.WriteLine("converse");
  split_.KeepReceiveCursor();
  split_.SetCursor(split_.TypingCursor());
}

void CommandKeys::SendLastLineAgain() {
  // Enter stores this line without its carriage return, hence the one added below. After a wrap
  // the typed line starts afresh, so only the part typed since then is sent again; Enter on an
  // empty line leaves nothing to repeat.
  if (keyboard_.LastTypedLine.empty()) return;
  // Through the interruptible send: the plain one would hang for good while CTS stays low.
  SendWaitingCts(keyboard_.LastTypedLine + "\r");
  split_.EnterReceiveWindow();
  split_.WriteLine(keyboard_.LastTypedLine);
  split_.KeepReceiveCursor();
  split_.SetCursor(split_.TypingCursor());
}

void CommandKeys::ToggleSnowCheck() {
  if (video_.mode() == pc::video_mode::mono80) {
    split_.WriteTypingNotice("Snow checking not used on Monochrome.");
  } else {
    screen_.SetSnowCheck(!screen_.SnowCheck());
    split_.WriteTypingNotice(std::string("Snow Checking is now ") +
                             (screen_.SnowCheck() ? "TRUE" : "FALSE"));
  }
}

void CommandKeys::ShowHelp() {
  popup_.PopupOpen({.row = 1, .column = 1}, {.row = 25, .column = 80}, " Kestra Help ",
                   screen_.LoAttr());
  for (const std::string_view line : HelpLines) split_.WriteLine(line);
  // The closing key goes whole: an extended key's scan code would otherwise be
  // typed to the TNC as a letter.
  pc::Console& console = console_;
  // Waits for one key. A first byte of 0 means a scan code may follow, and it is read only if it
  // is there.
  if (console.read_key() == 0 && console.key_pressed()) console.read_key();
  popup_.PopupClose();
}

}  // namespace kestra
