/*
 * Lets the operator edit one line directly on the text page, starting where the hardware cursor
 * stands. EditField measures the field, paints it in inverse and then loops: ReadKeyText fetches a
 * key, the key becomes one integer code, and HandleKey applies it, with Delete and HandlePrintable
 * changing the text. The caller's string is edited as the keys arrive, so there is no earlier text
 * to go back to. The key code travels by reference, which lets a handler end the loop by turning
 * it into Enter.
 */
#include "kestra/screen/field_editor.hpp"

#include <algorithm>

#include "pc/console/ascii.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

namespace {
// Keys as the editor codes them: a character as itself, an extended key as its
// scan code + 128.
constexpr int Extended(pc::ScanCode scan) {
  // Adding 128 puts the code above the ASCII characters 0-127: Home, scan code 71, becomes 199.
  return pc::scan_byte(scan) + 128;
}
constexpr int Enter = pc::ascii::carriage_return;
constexpr int Backspace = 8;
constexpr int Home = Extended(pc::ScanCode::home);
constexpr int Left = Extended(pc::ScanCode::left);
constexpr int Right = Extended(pc::ScanCode::right);
constexpr int End = Extended(pc::ScanCode::end);
constexpr int Ins = Extended(pc::ScanCode::insert);
constexpr int Del = Extended(pc::ScanCode::del);
constexpr int CtrlEnd = Extended(pc::ScanCode::ctrl_end);
constexpr int CtrlHome = Extended(pc::ScanCode::ctrl_home);
constexpr int LastColumn = 80;
constexpr std::uint8_t BellChar = 7;

// Works on the integer code and changes nothing but a-z, so extended key codes pass through
// intact.
int UpCase(int key) {
  return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}
}  // namespace

// The state of one edit, rebuilt by each EditField call, so insert mode does not carry over. text
// refers to the caller's string.
struct FieldEditor::Field {
  std::string& text;
  FieldOptions options;
  int max_len;
  std::uint8_t row;
  std::uint8_t first;
  std::uint8_t entry_attr;
  int position = 1;  // 1-based, up to length + 1
  bool insert = false;

  int Length() const { return static_cast<int>(text.size()); }
  // Position 1 is the field's first cell: with first 10, position 3 is column 12.
  std::uint8_t Column(int pos) const { return static_cast<std::uint8_t>(first + pos - 1); }
};

// An extended key arrives as two reads, 0 and then the scan code. A 0 with nothing behind it comes
// back as a single character, and HandleKey answers it with the bell.
std::string FieldEditor::ReadKeyText() {
  pc::Console& console = console_;
  if (!console.key_pressed()) return {};
  std::string key(1, static_cast<char>(console.read_key()));
  if (key[0] == 0 && console.key_pressed()) key += static_cast<char>(console.read_key());
  return key;
}

void FieldEditor::Bell() {
  console_.write(BellChar);
}

void FieldEditor::PlaceCursor(const Field& field) {
  // Just after a text that fills the row the cursor stays on the row's last cell.
  const int column = std::min<int>(field.first + field.position - 1, LastColumn);
  screen_.CursorTo({.row = field.row, .column = column});
}

// Row and column are taken from the hardware cursor, so the caller must place it first. Hiding the
// cursor changes its shape and not its position, so both can still be read afterwards.
void FieldEditor::EditField(int max_len, std::string& text, FieldOptions options) {
  screen_.CursorHide();
  const std::uint8_t row = screen_.CursorRow();
  const std::uint8_t first = screen_.CursorColumn();
  // Drawing past the row would spill into the next one; a text longer than the field
  // could never be shown.
  max_len = std::clamp(max_len, 1, std::min(MaxFieldLength, LastColumn - first + 1));
  // This shortens the caller's own string, so the characters cut off are gone even if Enter is the
  // first key.
  if (static_cast<int>(text.size()) > max_len) text.resize(static_cast<std::size_t>(max_len));

  // Must be read before the fill below overwrites it; the end of the edit paints this attribute
  // back.
  const std::uint8_t entry_attr = screen_.AttrAt({.row = row, .column = first});
  // Swaps the two three-bit colours and drops the intensity and blink bits: 1Eh, yellow on blue,
  // becomes 61h, and 0Ah becomes 20h.
  const auto field_attr =
      static_cast<std::uint8_t>(((entry_attr >> 4) & 7) + ((entry_attr & 7) << 4));
  Field field{text, options, max_len, row, first, entry_attr};
  const auto width = static_cast<std::uint8_t>(max_len);

  // The fill sets the colour of the whole field; the writes that follow change characters and
  // leave that colour in place.
  screen_.FillCellsAt({.row = row, .column = first}, ' ', width, field_attr, false);
  screen_.WriteAt({.row = row, .column = first}, text, false);
  screen_.CursorTo({.row = row, .column = first});
  // The block shape stands for overwrite, the mode an edit starts in.
  screen_.CursorBlock();

  for (;;) {
    std::string key_text = ReadKeyText();
    while (key_text.empty()) {
      idle_.poll(false);
      key_text = ReadKeyText();
    }
    // The cast keeps characters from 128 up positive where char is signed.
    int key = static_cast<std::uint8_t>(key_text[0]);
    // An extended key becomes one code; one too large for a byte fits no editing key.
    if (key == 0 && key_text.size() > 1)
      key = Extended(pc::ScanCode{static_cast<std::uint8_t>(key_text[1])});
    // Enter is tested after the call because HandleKey may change the key, as it does when
    // LeaveWhenFull finds the field full.
    HandleKey(field, key);
    if (key == Enter) break;
  }

  screen_.FillAttrAt({.row = row, .column = first}, entry_attr, width, false);
  screen_.WriteAt({.row = row, .column = first}, text, false);
  // Wherever the cursor was when editing stopped, it ends just after the last character.
  field.position = field.Length() + 1;
  PlaceCursor(field);
  screen_.CursorNormal();
}

// The option filters run before the switch, upper case first. A key refused by the numeric filter
// returns at once; the cursor has not moved, so it needs no placing.
void FieldEditor::HandleKey(Field& field, int& key) {
  if (field.options.Has(FieldOptions::UpperCase)) key = UpCase(key);
  // Codes 128-255 are let through so that the cursor and deletion keys still work. Keys are judged
  // one by one; whether the text forms a number is not checked.
  if (field.options.Has(FieldOptions::Numeric)) {
    const bool allowed = key == Enter || key == Backspace || (key >= '0' && key <= '9') ||
                         key == '.' || key == '-' || (key >= 128 && key <= 255);
    if (!allowed) {
      Bell();
      return;
    }
  }
  std::string& text = field.text;
  switch (key) {
    // The cursor's shape shows the mode: the normal shape for insert, the block for overwrite.
    case Ins:
      field.insert = !field.insert;
      if (field.insert) {
        screen_.CursorNormal();
      } else {
        screen_.CursorBlock();
      }
      break;
    case Enter:
      break;
    case Home:
      field.position = 1;
      break;
    // Both erase from the position to the end; Ctrl-Home first moves to the start and so clears
    // the field. With ABCDE and position 3, Ctrl-End blanks 5 - 3 + 1 = 3 cells and keeps AB. The
    // blanking comes before the resize because it counts from the old length.
    case CtrlHome:
    case CtrlEnd:
      if (key == CtrlHome) field.position = 1;
      if (field.position <= field.Length()) {
        screen_.FillCharsAt({.row = field.row, .column = field.Column(field.position)}, ' ',
                            static_cast<std::uint8_t>(field.Length() - field.position + 1), false);
        text.resize(static_cast<std::size_t>(field.position - 1));
      }
      break;
    case End:
      field.position = field.Length() + 1;
      break;
    case Del:
      Delete(field);
      break;
    // Steps left and then deletes at the new position, so it works the same in mid text and at the
    // end. At position 1 it does nothing.
    case Backspace:
      if (field.position > 1) {
        --field.position;
        Delete(field);
      }
      break;
    case Right:
      if (field.position <= field.Length()) ++field.position;
      break;
    case Left:
      if (field.position > 1) --field.position;
      break;
    default:
      if (key < 32 || key > 127) {
        Bell();
      } else {
        HandlePrintable(field, key);
      }
      break;
  }
  PlaceCursor(field);
}

// Serves both Del and Backspace and keeps the position within 1 to length + 1.
void FieldEditor::Delete(Field& field) {
  std::string& text = field.text;
  if (text.empty()) return;
  if (field.position <= field.Length()) {
    // At most max_len - 1 characters remain after this, so the blank written behind them still
    // falls inside the field.
    text.erase(static_cast<std::size_t>(field.position - 1), 1);
    // The trailing blank clears the cell the text no longer covers.
    screen_.WriteAt({.row = field.row, .column = field.first}, text + ' ', false);
  } else {
    // Reached by Del just past the end: nothing is erased, and the position moves onto the last
    // character.
    --field.position;
  }
}

// Overwrite mode replaces within the text, appends at its end and rings the bell once the field is
// full. A key refused by YesNo returns before the check for a full field.
void FieldEditor::HandlePrintable(Field& field, int& key) {
  if (field.options.Has(FieldOptions::YesNo)) {
    key = UpCase(key);
    if (key != 'Y' && key != 'N') {
      Bell();
      return;
    }
  }
  std::string& text = field.text;
  const char ch = static_cast<char>(key);
  if (field.options.Has(FieldOptions::NoBackslash) && ch == '\\') {
    Bell();
  } else if (!field.insert) {
    if (field.position <= field.Length()) {
      text[static_cast<std::size_t>(field.position - 1)] = ch;
      screen_.WriteAt({.row = field.row, .column = field.Column(field.position)},
                      std::string(1, ch), false);
      ++field.position;
    } else if (field.position <= field.max_len) {
      text += ch;
      screen_.WriteAt({.row = field.row, .column = field.Column(field.position)},
                      std::string(1, ch), false);
      ++field.position;
    } else {
      Bell();
    }
  } else if (field.position <= field.max_len) {
    // Inserting into a full field pushes the last character out: with max_len 5, X typed at
    // position 2 of ABCDE gives AXBCD. The tail has moved, so the whole text is redrawn.
    text.insert(static_cast<std::size_t>(field.position - 1), 1, ch);
    if (field.Length() > field.max_len) text.pop_back();
    screen_.WriteAt({.row = field.row, .column = field.first}, text, false);
    ++field.position;
  } else {
    Bell();
  }
  // In a field one character long, an accepted key moves the position to 2, past max_len, and so
  // ends the edit without Enter.
  if (field.options.Has(FieldOptions::LeaveWhenFull) && field.position > field.max_len) key = Enter;
}

}  // namespace kestra
