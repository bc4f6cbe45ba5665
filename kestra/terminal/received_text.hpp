#pragma once
// Shows what the TNC sends in the receive window and assembles it into lines:
// tabs expanded, NUL ignored, at most 255 characters a line, "** DISCONNECTED"
// ending the line at once, and a "~~\\" line handed to the picture receiver.

#include <cstdint>
#include <string_view>

#include "kestra/terminal/auto_receiver.hpp"
#include "kestra/terminal/terminal_state.hpp"
#include "pc/console/console.hpp"

namespace kestra {

class ReceivedText {
 public:
  static constexpr std::string_view RequestPrefix = "~~\\";

  ReceivedText(pc::Console& console, AutoReceiver& receiver)
      : console_(console), receiver_(&receiver) {}

  void SetAutoReceiver(AutoReceiver& receiver) { receiver_ = &receiver; }

  // One received byte; the receive window is the current window.
  void ProcessReceivedByte(std::uint8_t c);
  // A partly received line and the last complete one are forgotten.
  void ForgetLine() { state_ = ReceivedLines{}; }

  const ReceivedLines& Lines() const { return state_; }

 private:
  void ExpandTab();
  void EndLine();

  pc::Console& console_;
  ReceivedLines state_;
  AutoReceiver* receiver_;
};

}  // namespace kestra
