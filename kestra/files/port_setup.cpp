/*
 * Lets the operator set the serial line's rate, parity, stop bits, word length and port, then
 * reopens the port with them. PortSetupDialog runs the steps in order: the rate table first, then
 * one-key questions in a second pop-up laid over it. The answers are kept twice, as numbers in the
 * live ComPort settings and mostly as letters in the configuration record, and the two are updated
 * together. Enter keeps the value shown, and extended keys are read as a pair so that their scan
 * codes are not taken for answers.
 */
#include "kestra/files/port_setup.hpp"

#include <cctype>
#include <string>

#include "pc/console/ascii.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

namespace {

constexpr std::uint8_t BarCells = 6;
constexpr std::uint8_t DigitClearCells = 12;

constexpr std::array<std::string_view, 4> RateLines = {
    "0 -  110            4 - 1800", "1 -  150            5 - 2400", "2 -  300            6 - 4800",
    "3 -  1200           7 - 9600"};

// Reading order through the table: 0, 4, 1, 5, 2, 6, 3, 7.
constexpr std::array<int, 8> ReadingOrder = {0, 4, 1, 5, 2, 6, 3, 7};

std::uint8_t Upper(std::uint8_t ch) {
  return static_cast<std::uint8_t>(std::toupper(ch));
}

}  // namespace

int RateIndexOf(std::uint16_t rate) {
  for (std::size_t i = 0; i < RateTable.size(); ++i) {
    if (RateTable[i].rate == rate) return static_cast<int>(i);
  }
  return 3;
}

// The selection must be 0 to 7, or the search for its place runs off the end of ReadingOrder.
// Adding 7 modulo 8 steps back by one without going negative. Right from 4 finds place 1 and gives
// ReadingOrder[2], which is 1; Left from 0 wraps to place 7 and gives 7.
int MoveRateSelection(int selection, RateMove move) {
  int place = 0;
  while (ReadingOrder[static_cast<std::size_t>(place)] != selection) ++place;
  switch (move) {
    case RateMove::Down:
      // Table indexes run down the left column and then the right, so Down from 3 (1200) goes to 4
      // (1800) at the top of the right column.
      return (selection + 1) % 8;
    case RateMove::Up:
      return (selection + 7) % 8;
    case RateMove::Right:
      return ReadingOrder[static_cast<std::size_t>((place + 1) % 8)];
    case RateMove::Left:
      return ReadingOrder[static_cast<std::size_t>((place + 7) % 8)];
  }
  return selection;
}

std::pair<std::uint8_t, std::uint8_t> PortSetup::ReadKey() {
  pc::Console& console = console_;
  const std::uint8_t key = console.read_key();
  // A zero with no key waiting comes back as (0, 0), which the callers' loops take for no answer.
  if (key == 0 && console.key_pressed()) return {0, console.read_key()};
  return {key, 0};
}

void PortSetup::ChooseBaudRate() {
  // This pop-up is left open on return; PortSetupDialog closes it after its own.
  popup_.PopupOpen({.row = 3, .column = 15}, {.row = 12, .column = 63}, "Baud Rate Table",
                   screen_.LoAttr());
  screen_.CursorHide();
  for (std::size_t i = 0; i < RateLines.size(); ++i) {
    screen_.WriteAtAttr({.row = static_cast<int>(6 + i), .column = 25}, RateLines[i],
                        screen_.HiAttr(), false);
  }
  screen_.WriteAtAttr({.row = 11, .column = 18}, "Move cursor to Rate desired and hit <ENTER>",
                      screen_.HiAttr(), false);

  // The bar starts on the rate the line runs at (a rate the driver cannot program
  // runs at 1200). A faster rate given outside the table is kept by Enter alone.
  const std::uint32_t running = RunningRate(com_.Settings.baud_rate);
  int selection = RateIndexOf(static_cast<std::uint16_t>(running));
  // Compared with the full 32-bit rate, not the 16-bit value used for the lookup. A running rate
  // of 115200 is cut to 49664, gets the default index 3, and counts as outside because 1200 is not
  // 115200.
  const bool outside_table = RateTable[static_cast<std::size_t>(selection)].rate != running;
  bool moved = false;
  if (outside_table) {
    screen_.WriteAtAttr({.row = 10, .column = 18},
                        "Now " + std::to_string(running) + " baud, which <ENTER> alone keeps",
                        screen_.HiAttr(), false);
  }
  for (;;) {
    const RateCell* cell = &RateTable[static_cast<std::size_t>(selection)];
    // Until the first move a rate outside the table has no bar, since one on 1200 would show the
    // wrong rate as current.
    if (!outside_table || moved) {
      screen_.FillAttrAt({cell->row, cell->column}, screen_.HiInverseAttr(), BarCells, false);
    }
    const auto [key, scan_code] = ReadKey();
    if (key == 0 && scan_code != 0) {
      // Cleared while cell still points at the old selection, before the arrow changes it.
      screen_.FillAttrAt({cell->row, cell->column}, screen_.HiAttr(), BarCells, false);
      const auto scan = static_cast<pc::ScanCode>(scan_code);
      if (scan == pc::ScanCode::down) selection = MoveRateSelection(selection, RateMove::Down);
      if (scan == pc::ScanCode::up) selection = MoveRateSelection(selection, RateMove::Up);
      if (scan == pc::ScanCode::right) selection = MoveRateSelection(selection, RateMove::Right);
      if (scan == pc::ScanCode::left) selection = MoveRateSelection(selection, RateMove::Left);
      moved = moved || scan == pc::ScanCode::down || scan == pc::ScanCode::up ||
              scan == pc::ScanCode::right || scan == pc::ScanCode::left;
    } else if (key >= '0' && key <= '7') {
      screen_.FillAttrAt({cell->row, cell->column}, screen_.HiAttr(), DigitClearCells, false);
      selection = key - '0';
      // A digit counts as a choice even when it names the starting entry: with an outside rate,
      // '3' and Enter set 1200, while Enter alone does not.
      moved = true;
    } else if (key == pc::ascii::carriage_return) {
      break;
    }
  }
  // Neither the live settings nor the record is touched, so the outside rate stays in both as it
  // was.
  if (outside_table && !moved) return;
  com_.Settings.baud_rate = RateTable[static_cast<std::size_t>(selection)].rate;
  record_.baud_rate = com_.Settings.baud_rate;
}

std::uint8_t PortSetup::AskLetter(std::string_view prompt, std::uint8_t current,
                                  std::string_view accepted) {
  pc::Console& console = console_;
  console.write(prompt);
  screen_.CursorNormal();
  screen_.WriteAt(pc::at_cursor, std::string(1, static_cast<char>(current)), false);
  std::uint8_t typed = 0;
  for (;;) {
    // Extended keys are taken whole: the End key's scan code is an 'O'.
    const auto [key, scan_code] = ReadKey();
    if (scan_code != 0) continue;
    // Enter returns current without checking it against accepted, so callers must cope with a
    // letter from outside that set.
    if (key == pc::ascii::carriage_return) {
      typed = current;
      break;
    }
    // Only the typed key is folded to upper case, so accepted must be given in upper case: 'e'
    // matches the 'E' in "EON".
    if (accepted.find(static_cast<char>(Upper(key))) != std::string_view::npos) {
      typed = key;
      break;
    }
  }
  console.write(typed);
  console.write_line();
  return Upper(typed);
}

void PortSetup::ChooseComPort() {
  PortSettings& settings = com_.Settings;
  console_.write(" Com port (1 - 4) ");
  const bool known = settings.port_number >= 1 && settings.port_number <= 4;
  // A port number outside 1 to 4 has no digit to show here, so '1' is displayed in its place.
  const char shown = known ? static_cast<char>('0' + settings.port_number) : '1';
  screen_.WriteAt(pc::at_cursor, std::string(1, shown), false);
  for (;;) {
    const auto [key, scan_code] = ReadKey();
    if (scan_code != 0) continue;
    if (key == pc::ascii::carriage_return) {
      // An unusable port byte read from the file stays in the record as it was.
      if (record_.com_port >= 1 && record_.com_port <= 4) record_.com_port = settings.port_number;
      return;
    }
    if (key >= '1' && key <= '4') {
      settings.port_number = static_cast<std::uint8_t>(key - '0');
      // A typed digit replaces the record's port even where the byte read from the file was
      // unusable.
      record_.com_port = settings.port_number;
      return;
    }
  }
}

void PortSetup::PortSetupDialog() {
  ChooseBaudRate();

  // The letters shown, and kept by Enter, are those the line runs with: without a
  // configuration file the record's letters (even parity) are not what is programmed.
  PortSettings& settings = com_.Settings;
  popup_.PopupOpen({.row = 14, .column = 23}, {.row = 19, .column = 55}, "", screen_.LoAttr());
  const std::uint8_t parity =
      AskLetter(" Parity (Even, Odd, or None) ", RunningParityLetter(settings), "EON");
  const std::uint8_t stop_bits =
      AskLetter(" Stop bits (1 or 2) ", RunningStopBitsLetter(settings), "12");
  const std::uint8_t word_length =
      AskLetter(" Word length (8 or 7) ", RunningWordLengthLetter(settings), "78");
  // Any other letter, which only Enter can bring back, leaves the parity setting as it was.
  if (parity == 'E') settings.parity = 1;
  if (parity == 'O') settings.parity = 2;
  if (parity == 'N') settings.parity = 0;
  settings.stop_bits = stop_bits == '2' ? 2 : 1;
  settings.data_bits = word_length == '8' ? 8 : 7;
  ChooseComPort();
  // Two pop-ups are open here: this one closes first, then the rate table that ChooseBaudRate left
  // open beneath it.
  popup_.PopupClose();
  popup_.PopupClose();
  // The record takes the answers as characters where the settings hold numbers: even parity is 'E'
  // here and 1 there.
  record_.parity = parity;
  record_.stop_bits = stop_bits;
  record_.word_length = word_length;

  // The rate chosen here runs from now on, also where --baud gave another.
  com_.DropRateOverride();
  // The new settings are all in place by now, so the port comes back up with them.
  com_.ClosePort();
  com_.OpenPort();
}

}  // namespace kestra
