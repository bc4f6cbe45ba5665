#pragma once
// Files by YAPP with any packet station: Alt-Y picks a file and sends it, an SI
// arriving in converse mode starts the receiver. Both switch the TNC to
// transparent mode, run the engine over the port with a progress pop-up, and go
// back to converse mode at the end. Esc cancels at once; any other key asks.

#include <cstdint>
#include <string>
#include <vector>

#include "kestra/comport/com_port.hpp"
#include "kestra/files/file_selector.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/mode_control.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/terminal_clock.hpp"
#include "kestra/terminal/terminal_desk.hpp"
#include "kestra/terminal/yapp_seam.hpp"
#include "kestra/transfer/transfer_progress.hpp"
#include "yapp/session.hpp"

namespace kestra {

class YappTransfer final : public YappStarter {
 public:
  static constexpr std::uint64_t ShowEveryMs = 250;
  // After a transfer that broke off, frames still under way are let pass for
  // this long of silence, so none of them is taken as text (or as a new SI).
  static constexpr std::uint64_t QuietMs = 3000;

  YappTransfer(const TerminalDesk& desk, FileSelector& selector)
      : console_(desk.console),
        files_(desk.files),
        timing_(desk.timing),
        com_(desk.com),
        screen_(desk.screen),
        popup_(desk.popup),
        keyboard_(desk.keyboard),
        split_(desk.split),
        selector_(selector),
        modes_(desk) {}

  void YappSend() override;
  void YappReceive() override;

  // How long a silent other end may keep the station, and how often SI is tried.
  yapp::Timeouts Timeouts;

 private:
  // What the pop-up shows on each refresh.
  struct View {
    std::string phase;
    std::string progress;
  };
  // The session over the port until it is over; show gives the pop-up's lines.
  // False when the port was lost under it.
  template <class ShowFn>
  [[nodiscard]] bool Run(yapp::Session& session, ShowFn show);
  void Key(yapp::Session& session, std::uint64_t now_ms);
  void Show(const View& view);
  void Open(std::string_view title);
  // Takes what still arrives until the line has been quiet for QuietMs (or a
  // key, or the packet time-out).
  void LetQuiet();
  // Back to converse mode, the pop-up closed, lines left in the receive window.
  void Finish(const std::vector<std::string>& lines);
  std::uint64_t NowMs() const { return timing_.clock.now_us() / 1000; }

  pc::Console& console_;
  pc::FileSystem& files_;
  pc::Timing timing_;
  ComPort& com_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  KeyboardPath& keyboard_;
  SplitScreen& split_;
  FileSelector& selector_;
  ModeControl modes_;
};

}  // namespace kestra
