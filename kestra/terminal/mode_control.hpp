#pragma once
// Steering the TNC between its modes (command, converse, transparent) and the
// waits for its prompt and for the other station's control lines. None of the
// waits has a time-out: a key opens the operator's prompt, and an answer of N
// (OperatorContinue off) ends the wait; the caller looks at OperatorContinue.
// A port that is lost (the device or the server gone) ends a wait as N does,
// once what had arrived is taken: nothing more can come. So does a loss during
// the operation that the port got over at once: what it sent went nowhere.

#include <cstdint>
#include <string>
#include <string_view>

#include "kestra/comport/com_port.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/terminal_clock.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace kestra {

class ModeControl {
 public:
  static constexpr std::size_t PromptLineCapacity = 255;
  static constexpr std::size_t PromptLineClearAbove = 250;
  static constexpr std::size_t ControlLineCapacity = 255;
  // Pauses on the line, in ticks.
  static constexpr std::uint16_t SettleTicks = 5;
  static constexpr std::uint16_t DrainTicks = 40;
  static constexpr std::uint16_t PromptToConvTicks = 91;
  static constexpr std::uint16_t AfterConvTicks = 18;

  ModeControl(pc::Console& console, pc::IdleHook& idle, ComPort& com, KeyboardPath& keyboard,
              TerminalClock& clock)
      : console_(console), idle_(idle), com_(com), keyboard_(keyboard), clock_(clock) {}
  explicit ModeControl(const TerminalDesk& desk)
      : ModeControl(desk.console, desk.timing.idle, desk.com, desk.keyboard, desk.clock) {}

  // Consumes (and discards) received characters until "cmd:" stands in one line.
  void WaitForPrompt();
  // Ctrl-C and a carriage return, the prompt, "TRANS": the TNC passes every byte
  // from now on. The receive ring is emptied last, unless keep_received: a
  // receiver whose sender may already be sending keeps what came after "TRANS"
  // (its block reader skips the TNC's echo by itself).
  void EnterTransparentMode(bool keep_received = false);
  // The transparent-mode escape (silence, three Ctrl-C), the prompt, "CONV".
  void ReturnToConverseMode();
  // The next received line that begins "~~", with its carriage return; after an
  // answer of N, whatever part of a line had arrived.
  std::string WaitForControlLine();

 private:
  // One pass of a wait's loop: a key opens the operator's prompt.
  void WatchKeyboard();
  // True, with OperatorContinue off, when this pass found nothing left to take
  // and the port is lost, or was lost since LineLosses() gave losses.
  [[nodiscard]] bool EndIfLineGone(bool found, std::uint32_t losses);
  void WaitForPromptSince(std::uint32_t losses);
  // Each character waits for CTS like a typed one, so a TNC that holds the line
  // for good never holds the program: a key opens the prompt.
  void SendLine(std::string_view text);

  pc::Console& console_;
  pc::IdleHook& idle_;
  ComPort& com_;
  KeyboardPath& keyboard_;
  TerminalClock& clock_;
};

}  // namespace kestra
