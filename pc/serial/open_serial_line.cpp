#include <string>

#include "pc/serial/device_line.hpp"
#include "pc/serial/reconnecting_line.hpp"
#include "pc/serial/rfc2217_line.hpp"
#include "pc/serial/serial_line.hpp"
#include "pc/serial/tcp_line.hpp"

namespace pc {

SerialOpenResult open_serial_line(std::string_view address, Clock& clock, Waker& waker,
                                  const SimLineFactory& sim_line) {
  const std::string text(address);
  if (address.empty() || address == "sim") {
    if (!sim_line) return {nullptr, "sim: this program has no built-in TNC", OpenFailure::unusable};
    auto line = sim_line(clock, waker);
    if (!line)
      return {nullptr, "sim: the built-in TNC could not be started", OpenFailure::unusable};
    return {std::move(line), {}};
  }
  static constexpr std::string_view rfc2217 = "rfc2217://";
  static constexpr std::string_view tcp = "tcp://";
  LineOpener opener;
  if (address.starts_with(rfc2217)) {
    opener = [text, &waker](int cancel_fd) {
      return open_rfc2217_line(text, std::string_view(text).substr(rfc2217.size()), waker,
                               cancel_fd);
    };
  } else if (address.starts_with(tcp)) {
    opener = [text, &waker](int cancel_fd) {
      return open_tcp_line(text, std::string_view(text).substr(tcp.size()), waker, cancel_fd);
    };
  } else if (address.find("://") != std::string_view::npos) {
    return {nullptr, text + ": unknown kind of line (expected rfc2217://, tcp://, sim or a device)",
            OpenFailure::unusable};
  } else {
    opener = device_line_opener(text, waker);
  }
  SerialOpenResult first = opener(-1);
  if (!first.line && first.failure == OpenFailure::unusable) return first;
  std::string error = std::move(first.error);
  const OpenFailure failure = first.line ? OpenFailure::none : first.failure;
  return {make_reconnecting_line(text, std::move(opener), std::move(first), waker), error, failure};
}

}  // namespace pc
