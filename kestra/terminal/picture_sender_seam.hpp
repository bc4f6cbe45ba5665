#pragma once
// What Alt-F1 runs: the picture sender.

namespace kestra {

class AutoSender {
 public:
  virtual ~AutoSender() = default;
  // Returns when the command is over, with the receive window current.
  virtual void AutoSend() = 0;
};

}  // namespace kestra
