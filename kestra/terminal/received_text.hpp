#pragma once
// Shows what the TNC sends in the receive window and assembles it into lines:
// tabs expanded, NUL ignored, at most 255 characters a line, "** DISCONNECTED"
// ending the line at once, a "~~\\" line handed to the picture receiver, and a
// YAPP SI (ENQ 01) handed to the YAPP receiver.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kestra/terminal/air_charset.hpp"
#include "kestra/terminal/auto_receiver.hpp"
#include "kestra/terminal/terminal_state.hpp"
#include "kestra/terminal/text_watcher.hpp"
#include "kestra/terminal/yapp_seam.hpp"
#include "pc/console/console.hpp"

namespace kestra {

class ReceivedText {
 public:
  ReceivedText(pc::Console& console, AutoReceiver& receiver)
      : console_(console), receiver_(&receiver) {}

  void SetAutoReceiver(AutoReceiver& receiver) { receiver_ = &receiver; }
  // Until set, an SI is shown as text and nothing happens.
  void SetYappStarter(YappStarter& yapp) { yapp_ = &yapp; }
  // Also told every byte written into the window; nullptr for nobody.
  void SetWatcher(TextWatcher* watcher) { watcher_ = watcher; }
  // How the text on the air is encoded; CP437 (the bytes as they are) unless set.
  void SetAirCharset(AirCharset charset) { air_ = AirDecoder(charset); }

  // One received byte; the receive window is the current window.
  void ProcessReceivedByte(std::uint8_t c);
  // A partly received line and the last complete one are forgotten.
  void ForgetLine() {
    state_ = ReceivedLines{};
    overlong_request_.clear();
  }

  const ReceivedLines& Lines() const { return state_; }
  // Received bytes in order, each as ProcessReceivedByte would take it, with the
  // window written once at the end. Stops after a byte that completed a request
  // line or an SI, which then waits for HandOffLine (the receiver reads the ring itself, so
  // the caller takes the processed bytes out of it first). Returns how many it took.
  std::size_t ProcessReceivedRun(std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool HandOffPending() const { return hand_off_pending_; }
  // Gives the completed request line to the picture receiver (or one that ran
  // too long, to be refused), or starts the YAPP receiver after an SI.
  void HandOffLine();

 private:
  void ProcessOne(std::uint8_t c);
  void ExpandTab();
  void EndLine();
  void Flush();

  pc::Console& console_;
  ReceivedLines state_;
  AutoReceiver* receiver_;
  std::string shown_;  // window output not yet written
  bool hand_off_pending_ = false;
  // The first 255 characters of a request line that has not ended within them.
  std::string overlong_request_;
  bool overlong_pending_ = false;
  bool yapp_pending_ = false;
  std::uint8_t last_byte_ = 0;  // as received, before the air charset
  YappStarter* yapp_ = nullptr;
  TextWatcher* watcher_ = nullptr;
  AirDecoder air_;
};

}  // namespace kestra
