#pragma once
// The machine's COM ports as a program's port object needs them: opened by
// number on the backend the options name, with the flow control and the rate
// that the options set for every line.

#include <cstdint>
#include <optional>

#include "pc/serial/serial_line.hpp"

namespace pc {

class ComPorts {
 public:
  virtual ~ComPorts() = default;
  // Opens COM port n (1-4) on the backend its option names.
  [[nodiscard]] virtual SerialOpenResult open_com(int n) = 0;
  // --flow: none lets a line send without CTS.
  [[nodiscard]] virtual FlowControl flow_control() const = 0;
  // --baud: the rate a program runs its line at instead of its own; nullopt: its own.
  [[nodiscard]] virtual std::optional<std::uint32_t> baud_override() const = 0;
};

}  // namespace pc
