#pragma once
// What Alt-Y and an SI arriving in converse mode run: the YAPP file transfer.

namespace kestra {

class YappStarter {
 public:
  virtual ~YappStarter() = default;
  // Alt-Y: picks a file and sends it; returns with the receive window current.
  virtual void YappSend() = 0;
  // An SI has just arrived (its bytes taken): receives what the other end sends.
  virtual void YappReceive() = 0;
};

}  // namespace kestra
