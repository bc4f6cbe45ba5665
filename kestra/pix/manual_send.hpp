#pragma once
// Alt-T of pix mode: the picture buffer pushed raw through the TNC in
// transparent mode, lines top to bottom, then the colour and palette numbers,
// then a break. Esc stops it, also while the TNC holds CTS down.

#include <array>
#include <string_view>

#include "kestra/comport/com_port.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/terminal/terminal_desk.hpp"

namespace kestra {

class ManualSend {
 public:
  static constexpr std::array<std::string_view, 2> TransparentHint = {
      "The TNC stays in transparent mode. For its cmd: prompt, in the terminal wait",
      "2 seconds, then press F1 three times (its escape, three Ctrl-C)."};

  ManualSend(const TerminalDesk& desk, PixGraphics& graphics)
      : console_(desk.console),
        timing_(desk.timing),
        com_(desk.com),
        keyboard_(desk.keyboard),
        modes_(desk),
        graphics_(graphics) {}

  void SendPictureByHand();

 private:
  // Sends once the TNC takes it; false when the operator pressed Esc meanwhile
  // (other keys are thrown away).
  [[nodiscard]] bool SendUnlessEsc(std::uint8_t byte);
  // Between the bytes: true when a waiting key is Esc (any other is thrown away).
  [[nodiscard]] bool EscPressed();

  bool cts_told_ = false;
  bool flow_hint_told_ = false;

  pc::Console& console_;
  pc::Timing timing_;
  ComPort& com_;
  KeyboardPath& keyboard_;
  ModeControl modes_;
  PixGraphics& graphics_;
};

}  // namespace kestra
