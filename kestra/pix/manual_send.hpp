#pragma once
// Alt-T of pix mode: the picture buffer pushed raw through the TNC in
// transparent mode, lines top to bottom, then the colour and palette numbers,
// then a break. Esc stops it, also while the TNC holds CTS down.

#include "kestra/comport/com_port.hpp"
#include "kestra/pix/pix_graphics.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "pc/machine/machine.hpp"

namespace kestra {

class ManualSend {
 public:
  ManualSend(pc::Machine& machine, ComPort& com, KeyboardPath& keyboard, ModeControl& modes,
             PixGraphics& graphics)
      : machine_(machine), com_(com), keyboard_(keyboard), modes_(modes), graphics_(graphics) {}

  void SendPictureByHand();

 private:
  // Sends once the TNC takes it; false when the operator pressed Esc meanwhile
  // (other keys are thrown away).
  bool SendUnlessEsc(std::uint8_t byte);
  // Between the bytes: true when a waiting key is Esc (any other is thrown away).
  bool EscPressed();

  pc::Machine& machine_;
  ComPort& com_;
  KeyboardPath& keyboard_;
  ModeControl& modes_;
  PixGraphics& graphics_;
};

}  // namespace kestra
