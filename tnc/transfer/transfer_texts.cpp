/*
 * Frames control lines and masks control characters in the other station's text.
 */
#include "tnc/transfer/transfer_texts.hpp"

namespace tnc::transfer {

std::string ControlLineBytes(std::string_view text) {
  std::string bytes = "\r\r";
  bytes += text;
  bytes += '\r';
  return bytes;
}

std::string ForOurTnc(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    // Where char is signed, bytes from 80h up would otherwise be negative and count as control
    // characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return safe;
}

}  // namespace tnc::transfer
