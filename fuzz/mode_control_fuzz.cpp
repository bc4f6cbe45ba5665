// The transfer's waits for the TNC and the other station: WaitForPrompt and
// WaitForControlLine building their lines from received bytes. The first byte
// picks the wait (bit 0); the rest arrives on the line before the wait starts.
// Once every byte is taken and the wait still goes on, the operator presses a
// key and answers N, as the only way out of a wait that has no time-out.
//
// Checks: each wait ends exactly where the line rules say (the prompt within one
// line of at most 250 characters; the first line that begins "~~", line feeds
// starting a line afresh, at most 255 characters kept) and leaves the bytes after
// that unread; a wait that finds nothing takes every byte and ends only on the
// operator's N, with OperatorContinue off; a control line is the line as built,
// never longer than its capacity.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kestra/comport/com_port.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/auto_receiver.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/terminal/received_text.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/terminal_clock.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/display.hpp"
#include "pc/keyboard/keyboard.hpp"
#include "pc/machine/machine.hpp"
#include "tests/support/fake_serial_line.hpp"
#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "mode_control: %s (%zu)\n", what, detail);
  std::abort();
}

// When the program idles with nothing left to read, the operator interrupts and
// answers N.
class OperatorDisplay final : public pc::Display {
 public:
  void present(const pc::Video&) override {}
  void pump(pc::Keyboard& keyboard) override {
    if (keyboard.size() != 0 || !nothing_to_read || !nothing_to_read()) return;
    keyboard.push(pc::keystroke_for_char('x'));
    keyboard.push(pc::keystroke_for_char('N'));
    ++interrupts;
  }
  void wait(int, pc::Waker&) override {}

  std::function<bool()> nothing_to_read;
  int interrupts = 0;
};

class NoTransfer final : public kestra::AutoReceiver {
 public:
  void AutoReceive(std::string_view) override {}
};

struct Desk {
  Desk() {
    screen.ScreenInit();
    com.OpenPortOn(std::make_unique<testing_support::FakeSerialLine>(record));
    display->nothing_to_read = [this] { return !com.CharAvailable(); };
  }
  testing_support::LineRecord record;
  pc::VirtualClock clock;
  OperatorDisplay* display = new OperatorDisplay;
  pc::Machine machine{pc::MachineOptions{}, clock, std::unique_ptr<pc::Display>(display)};
  kestra::ScreenKit screen{machine.video, machine.console};
  kestra::PopupWindow popup{machine.console, machine.heap, screen, [] {}};
  kestra::SplitScreen split{machine.video, machine.console, screen};
  NoTransfer no_transfer;
  kestra::ReceivedText received{machine.console, no_transfer};
  kestra::ComPort com{machine, machine.timing()};
  kestra::KeyboardPath keyboard{
      {machine.console, screen, popup}, machine.timing(), machine.printer, com, split, received};
  kestra::TerminalClock terminal_clock{machine.timing()};
  kestra::ModeControl modes{machine.console, machine, com, keyboard, terminal_clock};
};

// Where each wait ends by the line rules: the count of bytes it takes (npos: it
// finds nothing) and, for the control line, the line.
struct Expected {
  std::size_t taken = std::string_view::npos;
  std::string line;
};

Expected PromptRule(std::string_view bytes) {
  Expected e;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (line.size() > kestra::ModeControl::PromptLineClearAbove) line.clear();
    line.push_back(bytes[i]);
    if (bytes[i] == static_cast<char>(tnc::carriage_return)) line.clear();
    if (line.find(tnc::prompt) != std::string::npos) {
      e.taken = i + 1;
      return e;
    }
  }
  return e;
}

Expected ControlLineRule(std::string_view bytes) {
  Expected e;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (e.line.size() < kestra::ModeControl::ControlLineCapacity) e.line.push_back(c);
    if (c == static_cast<char>(tnc::line_feed)) e.line.clear();
    if (c == static_cast<char>(tnc::carriage_return)) {
      if (e.line.starts_with(tnc::transfer::ControlMarker)) {
        e.taken = i + 1;
        return e;
      }
      e.line.clear();
    }
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static Desk desk;
  desk.com.FlushReceive();
  desk.keyboard.KeepWaiting();
  const bool control_line = (data[0] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  desk.record.receive(bytes);

  const int interrupts_before = desk.display->interrupts;
  std::string line;
  Expected expected;
  if (control_line) {
    expected = ControlLineRule(bytes);
    line = desk.modes.WaitForControlLine();
  } else {
    expected = PromptRule(bytes);
    desk.modes.WaitForPrompt();
  }
  std::string rest;
  while (desk.com.CharAvailable()) rest.push_back(static_cast<char>(desk.com.GetChar()));

  const bool interrupted = desk.display->interrupts != interrupts_before;
  if (expected.taken == std::string_view::npos) {
    if (!interrupted || desk.keyboard.OperatorContinue()) fail("ended without the operator", 0);
    if (!rest.empty()) fail("gave up with bytes unread", rest.size());
  } else {
    if (interrupted || !desk.keyboard.OperatorContinue()) fail("found text not taken", 0);
    if (rest != bytes.substr(expected.taken)) fail("ended elsewhere", rest.size());
  }
  if (line.size() > kestra::ModeControl::ControlLineCapacity) fail("line too long", line.size());
  if (control_line && line != expected.line) fail("control line not as built", line.size());
  return 0;
}
