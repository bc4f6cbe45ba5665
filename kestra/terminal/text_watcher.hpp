#pragma once
// The terminal's text, byte by byte, for whoever keeps a record of the session
// (the log, the scrollback): what the receive window shows and what the keyboard
// sends to the TNC.

#include <cstdint>

namespace kestra {

class TextWatcher {
 public:
  virtual ~TextWatcher() = default;
  // A byte the received text wrote into the receive window (teletype output).
  virtual void Shown(std::uint8_t c) = 0;
  // A byte the keyboard path sent to the TNC.
  virtual void Sent(std::uint8_t c) = 0;
  // Around the typed line's echo into the receive window: its bytes come as
  // Shown between the two calls, and Sent has them already.
  virtual void EchoBegins() {}
  virtual void EchoEnds() {}
};

}  // namespace kestra
