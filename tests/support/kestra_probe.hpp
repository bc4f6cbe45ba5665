#pragma once
// The test seam of kestra::Kestra: what a test drives as main's Run would (start-up
// on a fake line, one converse pass, pix mode, the transfers) and the program's
// objects it looks at, read from the program object's own members. Nothing here
// is in the program's interface, so nothing in the program can come to rely on it.

#include <memory>
#include <utility>

#include "kestra/app/kestra.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "pc/serial/serial_line.hpp"

namespace testing_support {

class KestraProbe {
 public:
  explicit KestraProbe(kestra::Kestra& program) : program_(program) {}

  // Start-up on the given line (a test's fake) instead of the machine's COM port.
  void StartUp(std::unique_ptr<pc::SerialLine> line = nullptr) {
    program_.StartUp(std::move(line));
  }
  void ConversePass() { program_.ConversePass(); }

  // Another receiver of request lines or another pix mode in place of the program's.
  void SetAutoReceiver(kestra::AutoReceiver& receiver) {
    program_.received_.SetAutoReceiver(receiver);
  }
  void SetPixModeRunner(kestra::PixModeRunner& runner) { program_.pix_runner_ = &runner; }

  // Driven from the test as the converse loop drives them.
  kestra::ComPort& Com() { return program_.com_; }
  kestra::TerminalClock& StatusClock() { return program_.clock_; }
  kestra::PixMode& PixModeLoop() { return program_.pix_mode_; }
  kestra::PixGraphics& PixScreen() { return program_.pix_graphics_; }
  kestra::PictureTransfer& Transfer() { return program_.transfer_; }
  // The TNC's mode switches, as pix mode and the transfers make them.
  kestra::ModeControl Modes() { return kestra::ModeControl(program_.Terminal()); }

  // Looked at.
  const kestra::ScreenKit& Screen() const { return program_.screen_; }
  const kestra::PopupWindow& Popup() const { return program_.popup_; }
  const kestra::ReceivedText& Received() const { return program_.received_; }
  const kestra::KeyboardPath& Typing() const { return program_.keyboard_; }
  const kestra::SplitScreen& Split() const { return program_.split_; }
  const kestra::PixModeStart& Pix() const { return program_.pix_; }
  std::uint8_t ShownMinute() const { return program_.shown_minute_; }
  const std::string& StartDirectory() const { return program_.start_directory_; }
  const kestra::FileCommands& Files() const { return program_.files_; }

 private:
  kestra::Kestra& program_;
};

}  // namespace testing_support
