/*
 * Runs a loop that handles at most one received byte and one key per pass, until a key sets
 * state_.leave. The display decides where both go: in graphics a byte is stored by scan_ and
 * ordinary characters are dropped, while in text the byte is printed and typed characters go to
 * the TNC. Commands that enter graphics from text call RememberScreen first and return through
 * RestoreScreen, because a mode switch clears the page.
 */
#include "kestra/pix/pix_mode.hpp"

#include <string>

#include "kestra/pix/pix_keys.hpp"
#include "kestra/terminal/control_chars.hpp"
#include "pc/console/ascii.hpp"
#include "tnc/tnc_commands.hpp"

namespace kestra {

// scan_ and viewer_ are given this object's state_, so a ScanCount changed by a key here applies
// from the next byte scanned.
PixMode::PixMode(const TerminalDesk& desk, pc::Heap& heap, FileSelector& selector,
                 PixGraphics& graphics)
    : console_(desk.console),
      idle_(desk.timing.idle),
      heap_(heap),
      screen_(desk.screen),
      com_(desk.com),
      keyboard_(desk.keyboard),
      graphics_(graphics),
      scan_(graphics, state_),
      viewer_(desk.console, desk.video, graphics, state_),
      files_(desk.console, desk.files, desk.screen, graphics, selector),
      send_(desk, graphics) {}

void PixMode::RunPixMode() {
  OpenPixScreen();
  state_.leave = false;
  while (!state_.leave) PixPass();
  screen_.CursorNormal();
}

void PixMode::OpenPixScreen() {
  pc::Console& console = console_;
  console.window(pc::screen_top_left, pc::screen_bottom_right);
  console.clear_window();
  // ScanCount is not reset along with the position and colours; the message below shows the value
  // carried over.
  state_.ScanPosition.Reset();
  state_.viewer_colour = 0;
  state_.viewer_palette = 0;
  console.write_line("Current scan count is " + std::to_string(state_.ScanCount));
  console.write_line("Waiting incomming.");
}

void PixMode::PixPass() {
  pc::Console& console = console_;
  bool found = false;
  if (com_.CharAvailable()) {
    const std::uint8_t b = com_.GetChar();
    if (graphics_.InGraphics()) {
      scan_.ScanByte(b);
    } else {
      console.write(b);
      if (b == pc::ascii::carriage_return) console.write_line();
    }
    found = true;
  }
  if (console.key_pressed()) {
    PixKeyCommand();
    found = true;
  }
  // Presents the page as it fills, at the front-end's frame rate.
  idle_.poll(found);
}

void PixMode::PixKeyCommand() {
  const PixKey key = ReadWholeKey(console_);
  if (key.extended()) {
    HandleExtended(key.scan);
  } else {
    HandleCharacter(key.ch);
  }
}

void PixMode::HandleExtended(pc::ScanCode scan) {
  pc::Console& console = console_;
  switch (scan) {
    case pc::ScanCode::f1:
      StartScanFromKey(GraphicsScan::Depth::two_colour);
      break;
    case pc::ScanCode::alt_f1:
      StartScanFromKey(GraphicsScan::Depth::four_colour);
      break;
    case pc::ScanCode::f8:
      // In text the page holds characters, and a snapshot would overwrite the picture buffer with
      // them.
      if (graphics_.InGraphics()) scan_.Snapshot();
      break;
    case pc::ScanCode::f10:
      EndScan();
      break;
    case pc::ScanCode::page_up:
      // Stops at the limit instead of wrapping, as Page Down stops at 0. A count of 2 gives three
      // incoming lines to each screen line. In graphics the count changes without a message.
      if (state_.ScanCount < PixState::ScanCountLimit) ++state_.ScanCount;
      if (InText()) WriteScanCount("Current Scan Count is ");
      break;
    case pc::ScanCode::page_down:
      if (state_.ScanCount > 0) --state_.ScanCount;
      if (InText()) WriteScanCount("Current Scan Count is ");
      break;
    case pc::ScanCode::c:  // Alt-C
      if (InText()) WriteScanCount("Current Scan Count is ");
      break;
    case pc::ScanCode::d:  // Alt-D
      if (graphics_.InGraphics()) {
        viewer_.ViewPicture();
      } else {
        ShowPictureFromText();
      }
      break;
    case pc::ScanCode::s:  // Alt-S
      if (graphics_.InGraphics()) {
        files_.SavePicture();
      } else {
        SaveFromText();
      }
      break;
    case pc::ScanCode::l:  // Alt-L
      if (InText()) files_.LoadPicture();
      break;
    case pc::ScanCode::t:  // Alt-T
      if (InText()) send_.SendPictureByHand();
      break;
    case pc::ScanCode::f2:
      console.write_line(std::to_string(heap_.total_free()) +
                         " bytes available. Largest block is " +
                         std::to_string(heap_.largest_block()));
      break;
    case pc::ScanCode::f5:
      if (InText()) {
        screen_.SetSnowCheck(!screen_.SnowCheck());
        console.write_line(std::string("Snow check is ") +
                           (screen_.SnowCheck() ? "TRUE" : "FALSE"));
      }
      break;
    case pc::ScanCode::p:     // Alt-P
      // No received byte is taken from the port while this waits, because PixPass does not return.
      ReadWholeKey(console);  // a pause: the next key only ends it
      break;
    case pc::ScanCode::x:  // Alt-X
      // Goes the way of Esc, so in graphics it does nothing: F10 has to bring the text back first.
      HandleCharacter(ascii::Esc);
      break;
    default:
      break;
  }
}

void PixMode::HandleCharacter(std::uint8_t c) {
  // Esc is dropped here as well, so the loop can only be left from text display.
  if (graphics_.InGraphics()) return;
  if (c == ascii::Esc) {
    state_.leave = true;
    return;
  }
  pc::Console& console = console_;
  SendToTnc(c);
  console.write(c);
  if (c == pc::ascii::carriage_return) console.write_line();
  // The echoed backspace only moves the cursor left; the space blanks the old character and the
  // second backspace steps back onto its place.
  if (c == ascii::Backspace) console.write(" \b");
}

void PixMode::WriteScanCount(const char* text) {
  console_.write_line(text + std::to_string(state_.ScanCount));
}

void PixMode::RememberScreen() {
  state_.saved_cursor = {screen_.CursorRow(), screen_.CursorColumn()};
  graphics_.PageTo(graphics_.TextSaveBlock());
}

void PixMode::RestoreScreen() {
  // The mode switch comes first, since it would clear a page copied back before it.
  graphics_.GraphicsOff();
  graphics_.PageFrom(graphics_.TextSaveBlock());
  screen_.CursorTo(state_.saved_cursor);
}

void PixMode::StartScanFromKey(GraphicsScan::Depth depth) {
  // A scan restarted from graphics must not save again: the picture would replace the text page
  // that F10 brings back.
  if (InText()) RememberScreen();
  scan_.StartScan(depth);
}

void PixMode::EndScan() {
  // The text screen comes back first, so that a wait for CTS can ask the operator.
  if (graphics_.InGraphics()) RestoreScreen();
  // Sent from text display too, where F10 has no screen to restore.
  SendToTnc(tnc::command_char);
}

void PixMode::ShowPictureFromText() {
  pc::Console& console = console_;
  RememberScreen();
  // Written after the screen was remembered, so RestoreScreen also removes this prompt.
  console.write(" 2 Color or 4 Color : ");
  // Keys other than 2 and 4 are read and dropped, an extended key whole, so its scan code cannot
  // pass for a digit.
  for (;;) {
    const PixKey key = ReadWholeKey(console);
    if (key.ch == '2') {
      graphics_.GraphicsTwoColour();
      break;
    }
    if (key.ch == '4') {
      graphics_.GraphicsFourColour();
      break;
    }
  }
  viewer_.ViewPicture();
  RestoreScreen();
}

void PixMode::SaveFromText() {
  RememberScreen();
  // SavePicture expects graphics and returns in two-colour graphics. It keeps its page in
  // ViewSaveBlock, so the text in TextSaveBlock survives until RestoreScreen.
  graphics_.GraphicsTwoColour();
  files_.SavePicture();
  RestoreScreen();
}

void PixMode::SendToTnc(std::uint8_t byte) {
  while (com_.IsOpen()) {
    if (com_.CtsReady() && com_.TransmitterReady()) break;
    // PixPass is held up during this wait, so a key goes to keyboard_ and not to the pix commands.
    if (console_.key_pressed()) keyboard_.OperatorInterrupt();
    if (!keyboard_.OperatorContinue()) break;
    idle_.poll(false);
  }
  com_.WriteByte(byte);
}

}  // namespace kestra
