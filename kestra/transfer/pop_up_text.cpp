/*
 * Copies text into a form that fits one pop-up line, either by replacing control characters or by
 * cutting out the middle of a long name.
 */
#include "kestra/transfer/pop_up_text.hpp"

namespace kestra {

std::string PeerText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\0':
        break;
      case '\t':
        shown += ' ';
        break;
      case '\r':
      case '\n':
      case '\b':
      case '\a':
        shown += '?';
        break;
      default:
        shown += c;
    }
  }
  return shown;
}

std::string FittedName(std::string_view name, std::size_t room) {
  constexpr std::string_view Ellipsis = "...";
  constexpr std::size_t Tail = 3;
  if (name.size() <= room) return std::string(name);
  // Below seven characters there is no room for a first letter, the dots and the tail, so the name
  // is simply cut.
  if (room < Ellipsis.size() + Tail + 1) return std::string(name.substr(0, room));
  // With room 16, ten characters stay in front: "LONGPICTURENAME.PIX" becomes "LONGPICTUR...PIX".
  const std::size_t head = room - Ellipsis.size() - Tail;
  return std::string(name.substr(0, head)) + std::string(Ellipsis) +
         std::string(name.substr(name.size() - Tail));
}

}  // namespace kestra
