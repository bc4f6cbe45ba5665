#include <string>

#include "pc/serial/device_line.hpp"
#include "pc/serial/rfc2217_line.hpp"
#include "pc/serial/serial_line.hpp"
#include "pc/serial/tcp_line.hpp"

namespace pc {

SerialOpenResult open_serial_line(std::string_view address, Clock& clock, Waker& waker,
                                  const SimLineFactory& sim_line) {
  const std::string text(address);
  if (address.empty() || address == "sim") {
    if (!sim_line) return {nullptr, "sim: this program has no built-in TNC"};
    auto line = sim_line(clock, waker);
    if (!line) return {nullptr, "sim: the built-in TNC could not be started"};
    return {std::move(line), {}};
  }
  constexpr std::string_view rfc2217 = "rfc2217://";
  constexpr std::string_view tcp = "tcp://";
  if (address.starts_with(rfc2217)) {
    return open_rfc2217_line(text, address.substr(rfc2217.size()), waker);
  }
  if (address.starts_with(tcp)) return open_tcp_line(text, address.substr(tcp.size()), waker);
  if (address.find("://") != std::string_view::npos) {
    return {nullptr,
            text + ": unknown kind of line (expected rfc2217://, tcp://, sim or a device)"};
  }
  return open_device_line(text, waker);
}

}  // namespace pc
