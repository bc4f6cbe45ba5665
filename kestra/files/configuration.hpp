#pragma once
// The configuration kept in KESTRA.CNF: read once at start-up into the screen
// attributes and the port settings, written back on the operator's request.

#include <cstdint>
#include <string>

#include "base/result.hpp"
#include "kestra/comport/port_settings.hpp"
#include "kestra/files/config_record.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"
#include "pc/dos/file_system.hpp"
#include "pc/machine/timing.hpp"
#include "tnc/transfer/station_files.hpp"

namespace kestra {

// (background x 16 + foreground) without the blink bit, so a bright background
// shows as its dim counterpart.
std::uint8_t AttributeOf(int background, int foreground);

// The port settings a record stands for; a COM port outside 1 to 4 keeps the
// settings' own port (the record keeps its byte as read).
void ApplyPortFields(const ConfigRecord& record, PortSettings& settings);

class Configuration {
 public:
  static constexpr std::string_view FileName = tnc::transfer::ConfigFileName;

  Configuration(DialogKit kit, pc::FileSystem& files, pc::Timing timing, PortSettings& port)
      : console_(kit.console),
        files_(files),
        timing_(timing),
        screen_(kit.screen),
        popup_(kit.popup),
        port_(port) {}

  // The defaults, replaced by the file's record when it holds a whole one; derives
  // the attributes and (from a file only) the port settings, makes LoAttr the
  // console's attribute and clears the console window. A file shorter than a record
  // counts as missing.
  void LoadConfig();
  // Refreshes the record from the attributes and SnowCheck and writes it, in a
  // pop-up that reports a failure; an old file is replaced only by a whole new one.
  void SaveConfig();

  ConfigRecord Record;
  // How the last save went (a success before the first).
  const base::Status& LastSave() const { return last_save_; }

 private:
  base::Status WriteRecord();

  pc::Console& console_;
  pc::FileSystem& files_;
  pc::Timing timing_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  PortSettings& port_;
  base::Status last_save_;
};

}  // namespace kestra
