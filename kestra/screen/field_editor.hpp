#pragma once
// One line of text edited in place on the screen, starting at the hardware cursor:
// shown in the inverse of the colour found there while it is edited, with cursor
// movement, insert and overwrite, deletion, and filters on what may be typed.

#include <cstdint>
#include <string>

#include "kestra/screen/screen_kit.hpp"
#include "pc/console/console.hpp"
#include "pc/keyboard/keyboard.hpp"

namespace kestra {

// A set of small numbers 0-7 in one byte; members other than those below do nothing.
struct FieldOptions {
  static constexpr std::uint8_t Numeric = 0;
  static constexpr std::uint8_t UpperCase = 1;
  // A backslash is refused: the field feeds a text whose fields backslashes divide.
  static constexpr std::uint8_t NoBackslash = 2;
  static constexpr std::uint8_t YesNo = 6;
  static constexpr std::uint8_t LeaveWhenFull = 7;

  std::uint8_t bits = 0;

  constexpr FieldOptions& With(std::uint8_t member) {
    bits = static_cast<std::uint8_t>(bits | (1u << member));
    return *this;
  }
  [[nodiscard]] constexpr bool Has(std::uint8_t member) const {
    return ((bits >> member) & 1u) != 0;
  }
};

class FieldEditor {
 public:
  static constexpr int MaxFieldLength = 255;

  // idle is polled while no key waits.
  FieldEditor(pc::Console& console, pc::IdleHook& idle, ScreenKit& screen)
      : console_(console), idle_(idle), screen_(screen) {}

  // Edits text in place until Enter (or, with LeaveWhenFull, until the field is full).
  // The field holds at most max_len characters and never reaches past column 80 of
  // its row: a longer field is cut to the cells the row has left.
  void EditField(int max_len, std::string& text, FieldOptions options);

  // Never waits: empty when no key is waiting, else the character read, and for an
  // extended key character 0 followed by its scan code.
  std::string ReadKeyText();

 private:
  struct Field;
  void HandleKey(Field& field, int& key);
  void HandlePrintable(Field& field, int& key);
  void Delete(Field& field);
  void PlaceCursor(const Field& field);
  void Bell();

  pc::Console& console_;
  pc::IdleHook& idle_;
  ScreenKit& screen_;
};

}  // namespace kestra
