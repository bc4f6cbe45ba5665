/*
 * Carries a serial line as raw bytes over one TCP connection, passing sent and received bytes on
 * unchanged. Nothing in the stream can carry settings or modem lines, so the setters do nothing,
 * and CTS and DSR read as on until the line is closed.
 */
#include "pc/serial/tcp_line.hpp"

#include "pc/serial/fd_line.hpp"
#include "pc/serial/tcp_connect.hpp"

namespace pc {

namespace {

constexpr int connect_timeout_ms = 5000;

class TcpLine final : public FdLine {
 public:
  TcpLine(const std::string& address, int fd, Waker& waker) : FdLine(address, fd, waker, true) {}
  // Stopped here, while the on_data() override that the reader thread calls still exists.
  ~TcpLine() override { stop(); }

  void set_line_control(std::uint8_t) override {}
  void set_divisor(std::uint16_t) override {}
  void set_modem_control(std::uint8_t) override {}
  std::uint8_t modem_status() override {
    return closed() ? 0 : static_cast<std::uint8_t>(uart::msr_cts | uart::msr_dsr);
  }
  void write_byte(std::uint8_t byte) override { write_all({&byte, 1}); }

 private:
  void on_data(std::span<const std::uint8_t> bytes) override { deliver_bytes(bytes); }
  std::string end_of_stream_reason() const override { return "connection closed by the peer"; }
};

}  // namespace

SerialOpenResult open_tcp_line(const std::string& address, std::string_view host_port, Waker& waker,
                               int cancel_fd) {
  const TcpConnectResult connected = tcp_connect(host_port, connect_timeout_ms, cancel_fd);
  if (connected.fd < 0) {
    // Only a malformed address is unusable; other failures count as unavailable, which may be
    // tried again.
    return {nullptr, address + ": " + connected.error,
            connected.unusable ? OpenFailure::unusable : OpenFailure::unavailable};
  }
  return {std::make_unique<TcpLine>(address, connected.fd, waker), {}};
}

}  // namespace pc
