#pragma once
// Where a received line that begins with "~~\\" goes: the picture receiver.

#include <string_view>

namespace kestra {

class AutoReceiver {
 public:
  virtual ~AutoReceiver() = default;
  // Given the whole line, carriage return included; returns when the transfer is over.
  virtual void AutoReceive(std::string_view request_line) = 0;
  // A line that began with "~~\\" but ran on past the 255 characters a line
  // holds, given those it held: a request nobody can read whole, to be refused.
  virtual void RefuseOverlongRequest(std::string_view /*held*/) {}
};

// Until a receiver is installed: the request is shown as text and nothing happens.
class NoAutoReceiver final : public AutoReceiver {
 public:
  void AutoReceive(std::string_view) override {}
};

}  // namespace kestra
