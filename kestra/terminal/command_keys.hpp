#pragma once
// The terminal's command layer: reads one key, carries out function, Alt and Ctrl
// keys and Esc itself, and hands every other key back as a character to type.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "kestra/terminal/file_keys.hpp"
#include "kestra/terminal/keyboard_path.hpp"
#include "kestra/terminal/picture_sender_seam.hpp"
#include "kestra/terminal/shutdown.hpp"
#include "kestra/terminal/split_screen.hpp"
#include "pc/machine/machine.hpp"

namespace kestra {

// Scan codes of the extended keys the terminal knows.
namespace scan {
inline constexpr std::uint8_t F1 = 0x3B;
inline constexpr std::uint8_t F2 = 0x3C;
inline constexpr std::uint8_t F3 = 0x3D;
inline constexpr std::uint8_t F10 = 0x44;
inline constexpr std::uint8_t CtrlF5 = 0x62;
inline constexpr std::uint8_t CtrlF10 = 0x67;
inline constexpr std::uint8_t CtrlEnd = 0x75;
inline constexpr std::uint8_t AltF1 = 0x68;
inline constexpr std::uint8_t AltD = 0x20;
inline constexpr std::uint8_t AltG = 0x22;
inline constexpr std::uint8_t AltH = 0x23;
inline constexpr std::uint8_t AltQ = 0x10;
inline constexpr std::uint8_t AltS = 0x1F;
inline constexpr std::uint8_t Del = 0x53;
inline constexpr std::uint8_t PgUp = 0x49;
}  // namespace scan

class CommandKeys {
 public:
  // The TNC is reached through the keyboard path's interruptible send.
  CommandKeys(pc::Machine& machine, ScreenKit& screen, PopupWindow& popup, SplitScreen& split,
              KeyboardPath& keyboard, Shutdown& shutdown)
      : machine_(machine),
        screen_(screen),
        popup_(popup),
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

 private:
  std::uint8_t ExtendedKey(std::uint8_t scan_code);
  // Each byte through the keyboard path's interruptible send.
  void SendWaitingCts(std::string_view text);
  void ConverseCommand();
  void SendLastLineAgain();
  void ToggleSnowCheck();
  void DirectoryView();
  void FileCommand(std::uint8_t scan_code);

  std::function<void()> open_scrollback_;
  pc::Machine& machine_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  SplitScreen& split_;
  KeyboardPath& keyboard_;
  Shutdown& shutdown_;
  FileKeys* files_ = nullptr;
  AutoSender* sender_ = nullptr;
};

}  // namespace kestra
