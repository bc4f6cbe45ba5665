#pragma once
// The port set-up dialog: a baud rate from a table of eight, then one-key answers
// for parity, stop bits, word length and COM port. The answers go into the live
// port settings and the configuration record, and the port is opened again on them.

#include <array>
#include <cstdint>

#include "kestra/comport/com_port.hpp"
#include "kestra/files/config_record.hpp"
#include "kestra/screen/dialog_kit.hpp"
#include "kestra/screen/popup_window.hpp"
#include "kestra/screen/screen_kit.hpp"

namespace kestra {

struct RateCell {
  std::uint16_t rate;
  int row, column;
};
inline constexpr std::array<RateCell, 8> RateTable = {{{110, 6, 28},
                                                       {150, 7, 28},
                                                       {300, 8, 28},
                                                       {1200, 9, 28},
                                                       {1800, 6, 48},
                                                       {2400, 7, 48},
                                                       {4800, 8, 48},
                                                       {9600, 9, 48}}};
// The selection a rate starts on: its index, or 3 (1200) for a rate not in the table.
int RateIndexOf(std::uint16_t rate);

enum class RateMove { Down, Up, Right, Left };
// Down and Up run along the columns, Right and Left in reading order; all wrap.
int MoveRateSelection(int selection, RateMove move);

class PortSetup {
 public:
  PortSetup(DialogKit kit, ComPort& com, ConfigRecord& record)
      : console_(kit.console), screen_(kit.screen), popup_(kit.popup), com_(com), record_(record) {}

  void PortSetupDialog();

 private:
  void ChooseBaudRate();
  // Writes prompt, shows current under the cursor and reads until one of accepted (in
  // upper case) or Enter; echoes the key as typed and returns its upper-case form.
  std::uint8_t AskLetter(std::string_view prompt, std::uint8_t current, std::string_view accepted);
  void ChooseComPort();
  // The next key as (character, scan code); scan code 0 for an ordinary key.
  std::pair<std::uint8_t, std::uint8_t> ReadKey();

  pc::Console& console_;
  ScreenKit& screen_;
  PopupWindow& popup_;
  ComPort& com_;
  ConfigRecord& record_;
};

}  // namespace kestra
