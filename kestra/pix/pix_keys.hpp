#pragma once
// Reading a whole key at the console: an extended key arrives as 0 and then its
// scan code, and a command that throws a key away throws both away.

#include <cstdint>

#include "pc/console/console.hpp"
#include "pc/keyboard/scan_code.hpp"

namespace kestra {

struct PixKey {
  std::uint8_t ch = 0;
  pc::ScanCode scan{};  // only for an extended key (ch 0)
  [[nodiscard]] bool extended() const { return ch == 0; }
};

inline PixKey ReadWholeKey(pc::Console& console) {
  PixKey key;
  key.ch = console.read_key();
  if (key.ch == 0 && console.key_pressed()) key.scan = pc::ScanCode{console.read_key()};
  return key;
}

}  // namespace kestra
