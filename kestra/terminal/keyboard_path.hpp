#pragma once
// The way from the keyboard to the TNC: every typed character goes out at once
// through SendWaitingCts, the typing window shows it, and the typed line is kept
// for the echo into the receive window and for sending it again.

#include <cstdint>
#include <string>
#include <string_view>

#include "kestra/comport/com_port.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/air_charset.hpp"
#include "kestra/terminal/received_text.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/text_watcher.hpp"
#include "pc/dos/printer.hpp"
#include "pc/machine/timing.hpp"

namespace kestra {

class KeyboardPath {
 public:
  static constexpr std::size_t TypedLineCapacity = 80;
  static constexpr std::size_t WrapAbove = 78;
  static constexpr std::string_view WaitingCtsMessage = "   Waiting CTS from TNC    ";
  // After this long a CTS wait points to the cure for a cable without CTS, once a run.
  static constexpr std::uint64_t FlowHintAfterTicks = 91;  // about 5 seconds
  static constexpr std::string_view FlowHint =
      " No CTS from the TNC: for a cable without CTS, start kestra with --flow none";

  // printer gets the typed character that wraps a line.
  KeyboardPath(DialogKit kit, pc::Timing timing, pc::Printer& printer, ComPort& com,
               SplitScreen& split, ReceivedText& received)
      : console_(kit.console),
        timing_(timing),
        printer_(printer),
        com_(com),
        screen_(kit.screen),
        popup_(kit.popup),
        split_(split),
        received_(received) {}

  // One character from ReadCommandKey (not 0, not Ctrl-A), with the typing window
  // current and the cursor at TypingCursor.
  void HandleTypedChar(std::uint8_t c);
  // Sends c once the TNC raises CTS; a key pressed meanwhile opens the prompt.
  void SendWaitingCts(std::uint8_t c);
  // The "Operator Interrupt" prompt; sets OperatorContinue from the answer.
  void OperatorInterrupt();
  // Also told every byte sent; nullptr for nobody.
  void SetWatcher(TextWatcher* watcher) { watcher_ = watcher; }
  // How characters above ASCII go out; CP437 (as they are) unless set.
  void SetAirCharset(AirCharset charset) { air_ = charset; }

  std::string TypedLine;
  std::string LastTypedLine;
  // The operator's last answer to the prompt: on, keep waiting; off, stop. On
  // at start-up; the mode switching and the transfers turn it on again when they
  // start their work, and end their waits when it is off.
  [[nodiscard]] bool OperatorContinue() const { return operator_continue_; }
  void KeepWaiting() { operator_continue_ = true; }
  void StopWaiting() { operator_continue_ = false; }

 private:
  void TypeBackspace();
  void TypeEnter();
  void TypeTab();
  void TypeOrdinary(std::uint8_t c);
  void EchoTypedLine();
  // The typed line and its line end in the receive window, told to the watcher as an echo.
  void EchoToReceiveWindow();
  void ShowFlowHint();
  void SendByteWaitingCts(std::uint8_t byte);

  bool operator_continue_ = true;
  TextWatcher* watcher_ = nullptr;
  AirCharset air_ = AirCharset::cp437;
  pc::Console& console_;
  pc::Timing timing_;
  pc::Printer& printer_;
  ComPort& com_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  SplitScreen& split_;
  ReceivedText& received_;
  bool flow_hint_shown_ = false;
};

}  // namespace kestra
