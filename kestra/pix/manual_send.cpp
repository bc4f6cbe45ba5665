#include "kestra/pix/manual_send.hpp"

#include "kestra/pix/pix_keys.hpp"
#include "kestra/terminal/control_chars.hpp"
#include "pc/console/ascii.hpp"
#include "picture/picture_stream.hpp"

namespace kestra {

bool ManualSend::EscPressed() {
  pc::Console& console = console_;
  if (!console.key_pressed()) return false;
  return ReadWholeKey(console).ch == ascii::Esc;
}

bool ManualSend::SendUnlessEsc(std::uint8_t byte) {
  std::uint64_t cts_wait_from = 0;
  bool waiting_cts = false;
  while (com_.IsOpen()) {
    const bool cts = com_.CtsReady();
    if (cts && com_.TransmitterReady()) break;
    if (!cts) {
      // Said as typing says it: once a send, and the cure for a cable without CTS
      // once a wait has lasted.
      if (!waiting_cts) cts_wait_from = timing_.clock.tick_count();
      waiting_cts = true;
      if (!cts_told_) {
        cts_told_ = true;
        console_.write_line(KeyboardPath::WaitingCtsMessage);
      }
      if (!flow_hint_told_ &&
          timing_.clock.tick_count() - cts_wait_from >= KeyboardPath::FlowHintAfterTicks) {
        flow_hint_told_ = true;
        console_.write_line(KeyboardPath::FlowHint);
      }
    } else {
      waiting_cts = false;
    }
    // A TNC switched off or unplugged would otherwise hold the program for good.
    if (EscPressed()) return false;
    timing_.idle.poll(false);
  }
  // A port that went away takes nothing: the picture would only seem to go out.
  if (!com_.IsOpen()) return false;
  com_.WriteByte(byte);
  timing_.idle.poll(true);  // a byte sent is work done: no idling between bytes
  return true;
}

void ManualSend::SendPictureByHand() {
  pc::Console& console = console_;
  console.write_line();
  console.write_line("Make sure buffer is loaded, you are connected ");
  console.write_line();
  console.write_line("Hit ENTER KEY to send buffer.");
  console.write_line("Hit ESC KEY at any time during Xmit to abort sending.");
  if (ReadWholeKey(console).ch != pc::ascii::carriage_return) {
    console.write_line("Exit without sending.");
    return;
  }
  modes_.EnterTransparentMode();
  if (!keyboard_.OperatorContinue()) {
    // The operator gave up the wait for the prompt: the TNC may still be in
    // command mode, where the picture's bytes would be taken as commands.
    console.write_line("Exit without sending.");
    return;
  }

  const picture::PictureSpan buffer = graphics_.PixBuffer();
  cts_told_ = false;
  flow_hint_told_ = false;
  bool stopped = false;
  for (std::size_t i = 0; i < picture::stream_image_bytes && !stopped; ++i) {
    if (EscPressed() || !SendUnlessEsc(buffer[picture::stream_to_buffer_offset(i)])) {
      stopped = true;
    }
  }
  if (!stopped) {
    // The two numbers go without a key test between them.
    stopped = !SendUnlessEsc(buffer[picture::colour_byte]) ||
              !SendUnlessEsc(buffer[picture::palette_byte]);
    if (!stopped) console.write_line("All of the file is now in the TNC waiting to be sent.");
  }
  com_.SendBreak();
  // Nothing here brings the TNC back: the operator must know it still passes
  // every byte, and how to get its prompt again.
  for (const std::string_view line : TransparentHint) console.write_line(line);
}

}  // namespace kestra
