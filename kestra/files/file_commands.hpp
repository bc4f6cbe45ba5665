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
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/machine/timing.hpp"

namespace kestra {

struct FileCommands {
  FileCommands(DialogKit kit, pc::FileSystem& files, pc::Timing timing, ComPort& com,
               ReceiveWindowNotice& notice)
      : Config(kit, files, timing, com.Settings),
        Selector(kit.console, files, kit.screen),
        DriveDelete(kit, files, Selector, notice),
        PortDialog(kit, com, Config.Record),
        Colours(kit) {}
  FileCommands(const FileCommands&) = delete;
  FileCommands& operator=(const FileCommands&) = delete;

  Configuration Config;
  FileSelector Selector;
  DriveAndDelete DriveDelete;
  PortSetup PortDialog;
  ColourEditor Colours;
};

}  // namespace kestra
