#pragma once
// The terminal's command layer: reads one key, carries out function, Alt and Ctrl
// keys and Esc itself, and hands every other key back as a character to type.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/file_keys.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/picture_sender_seam.hpp"
#include "kestra/terminal/shutdown.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "kestra/terminal/yapp_seam.hpp"
#include "pc/keyboard/scan_code.hpp"
#include "pc/video/video.hpp"

namespace kestra {

class CommandKeys {
 public:
  // The TNC is reached through the keyboard path's interruptible send.
  // video tells the monochrome mode, in which the snow check is not offered.
  CommandKeys(DialogKit kit, const pc::Video& video, SplitScreen& split, KeyboardPath& keyboard,
              Shutdown& shutdown)
      : console_(kit.console),
        video_(video),
        screen_(kit.screen),
        popup_(kit.popup),
        split_(split),
        keyboard_(keyboard),
        shutdown_(shutdown) {}

  // 0 when the key was a command (or Esc) and has been carried out, 8 for Del,
  // the typed character otherwise. Called with the typing window current.
  std::uint8_t ReadCommandKey();
  void ShowHelp();
  // The dialogs of the files subsystem; until set, their keys do nothing.
  void SetFileKeys(FileKeys& files) { files_ = &files; }
  // PgUp (Shift-PgUp, which the PC does not tell apart) runs this: the scrollback.
  void SetScrollbackOpener(std::function<void()> opener) { open_scrollback_ = std::move(opener); }
  // Alt-F1 does nothing until a sender is installed.
  void SetAutoSender(AutoSender& sender) { sender_ = &sender; }
  // Alt-Y does nothing until the YAPP transfer is installed.
  void SetYappStarter(YappStarter& yapp) { yapp_ = &yapp; }

 private:
  std::uint8_t ExtendedKey(pc::ScanCode scan);
  // Each byte through the keyboard path's interruptible send.
  void SendWaitingCts(std::string_view text);
  void ConverseCommand();
  void SendLastLineAgain();
  void ToggleSnowCheck();
  void DirectoryView();
  void FileCommand(pc::ScanCode scan);

  std::function<void()> open_scrollback_;
  pc::Console& console_;
  const pc::Video& video_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  SplitScreen& split_;
  KeyboardPath& keyboard_;
  Shutdown& shutdown_;
  FileKeys* files_ = nullptr;
  YappStarter* yapp_ = nullptr;
  AutoSender* sender_ = nullptr;
};

}  // namespace kestra
