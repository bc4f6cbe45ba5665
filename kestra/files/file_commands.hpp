#pragma once
// The files and configuration subsystem as the program owns it: KESTRA.CNF, the
// directory page and file selector, drive change and delete, the port set-up and
// the colour editor, wired to the screen, the pop-ups and the COM port.

#include "kestra/comport/com_port.hpp"
#include "kestra/files/colour_editor.hpp"
#include "kestra/files/configuration.hpp"
#include "kestra/files/drive_and_delete.hpp"
#include "kestra/files/file_selector.hpp"
#include "kestra/files/port_setup.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/machine/machine.hpp"

namespace kestra {

struct FileCommands {
  FileCommands(pc::Machine& machine, ScreenKit& screen, PopupWindow& popup, ComPort& com,
               ReceiveWindowNotice& notice)
      : Config(machine, screen, popup, com.Settings),
        Selector(machine, screen),
        DriveDelete(machine, screen, popup, Selector, notice),
        PortDialog(machine, screen, popup, com, Config.Record),
        Colours(machine, screen, popup) {}
  FileCommands(const FileCommands&) = delete;
  FileCommands& operator=(const FileCommands&) = delete;

  Configuration Config;
  FileSelector Selector;
  DriveAndDelete DriveDelete;
  PortSetup PortDialog;
  ColourEditor Colours;
};

}  // namespace kestra
