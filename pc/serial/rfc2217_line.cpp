/*
 * Runs a remote serial port over a TCP connection: Telnet frames the bytes and the Com Port
 * Control option carries the settings. The setters record what the program wants in wanted_ and
 * call send_changes(), which holds everything back until the server has agreed to the option and
 * then sends what differs from sent_. Received chunks reach on_data(), which decodes them into
 * data, negotiations and modem-state notifications and passes the results to the handler.
 * state_mutex_ covers both directions, but is released before the handler is called.
 */
#include "pc/serial/rfc2217_line.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "pc/serial/fd_line.hpp"
#include "pc/serial/line_settings.hpp"
#include "pc/serial/rfc2217_codec.hpp"
#include "pc/serial/tcp_connect.hpp"

namespace pc {

namespace {

namespace tn = telnet;
namespace com = telnet::com;

constexpr int connect_timeout_ms = 5000;
// Modem-state bits of the notification that mean the same as the UART's.
constexpr std::uint8_t modem_state_lines = 0xF0;

std::uint8_t parity_value(Parity parity) {
  switch (parity) {
    case Parity::none:
      return com::parity_none;
    case Parity::odd:
      return com::parity_odd;
    case Parity::even:
      return com::parity_even;
    case Parity::mark:
      return com::parity_mark;
    case Parity::space:
      return com::parity_space;
  }
  return com::parity_none;
}

// What the port should be; each field is sent when it differs from what was sent.
struct PortState {
  LineSettings settings;
  bool dtr = false;
  bool rts = false;
  bool break_on = false;
  // Only what the program set goes out: the server's port keeps the rest.
  bool baud_set = false;
  bool line_control_set = false;
  bool modem_control_set = false;
};

class Rfc2217Line final : public FdLine {
 public:
  // Starts the negotiation without waiting for answers, which arrive later through on_data().
  // Binary is requested twice because Telnet negotiates each direction separately. The requests go
  // through options_ so that the server's replies are recognised as answers.
  Rfc2217Line(const std::string& address, int fd, Waker& waker)
      : FdLine(address, fd, waker, true),
        options_({tn::option_binary, tn::option_com_port},
                 {tn::option_binary, tn::option_suppress_go_ahead}) {
    std::lock_guard lock(state_mutex_);
    std::vector<std::uint8_t> out;
    append(out, options_.request(tn::will, tn::option_com_port));
    append(out, options_.request(tn::will, tn::option_binary));
    append(out, options_.request(tn::do_, tn::option_binary));
    write_all(out);
  }
  // Stopped here, while the on_data() override and the members it uses still exist for the reader
  // thread.
  ~Rfc2217Line() override { stop(); }

  // Once the option is agreed, a first setting of 8N1 without break sends data size 8, parity 1,
  // stop size 1 and control 6 (break off); repeating it sends nothing.
  void set_line_control(std::uint8_t line_control) override {
    std::lock_guard lock(state_mutex_);
    apply_line_control(line_control, wanted_.settings);
    wanted_.line_control_set = true;
    wanted_.break_on = (line_control & uart::lcr_break) != 0;
    send_changes();
  }

  void set_divisor(std::uint16_t divisor) override {
    const auto baud = baud_from_divisor(divisor);
    // A divisor that gives no baud rate leaves the wanted rate as it was.
    if (!baud) return;
    std::lock_guard lock(state_mutex_);
    wanted_.settings.baud = *baud;
    wanted_.baud_set = true;
    send_changes();
  }

  void set_modem_control(std::uint8_t modem_control) override {
    std::lock_guard lock(state_mutex_);
    wanted_.modem_control_set = true;
    wanted_.dtr = (modem_control & uart::mcr_dtr) != 0;
    wanted_.rts = (modem_control & uart::mcr_rts) != 0;
    send_changes();
  }

  std::uint8_t modem_status() override { return closed() ? 0 : modem_status_.load(); }

  // Data byte 0xFF is also Telnet's IAC, so it goes out as FF FF, in one write_all() call; any
  // other byte, such as 0x41, goes out as it is.
  void write_byte(std::uint8_t byte) override {
    std::uint8_t encoded[2];
    const std::size_t length = byte == tn::iac ? 2 : 1;
    encoded[0] = encoded[1] = byte;
    write_all({encoded, length});
  }

 private:
  // What one chunk of received bytes means, delivered in order outside the lock.
  using Delivery = std::variant<std::vector<std::uint8_t>, std::uint8_t>;

  static void append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
  }

  // Holding state_mutex_.
  void send_changes() {
    // Until the server agrees, changes only collect in wanted_; on_data() calls this again when it
    // does.
    if (!options_.local_enabled(tn::option_com_port)) return;
    std::vector<std::uint8_t> out;
    const LineSettings& s = wanted_.settings;
    // sent_ is a copy of all of wanted_, including values the program never set. Hence the test of
    // sent_->baud_set: a first set_divisor() that happens to match the default rate must still
    // reach the server. The other settings below follow the same pattern.
    if (wanted_.baud_set && (!sent_ || !sent_->baud_set || s.baud != sent_->settings.baud)) {
      append(out, tn::com_port_baudrate(com::set_baudrate, s.baud));
    }
    if (wanted_.line_control_set &&
        (!sent_ || !sent_->line_control_set || s.data_bits != sent_->settings.data_bits)) {
      append(out, tn::com_port_command(com::set_datasize, static_cast<std::uint8_t>(s.data_bits)));
    }
    if (wanted_.line_control_set &&
        (!sent_ || !sent_->line_control_set || s.parity != sent_->settings.parity)) {
      append(out, tn::com_port_command(com::set_parity, parity_value(s.parity)));
    }
    if (wanted_.line_control_set &&
        (!sent_ || !sent_->line_control_set || s.stop_bits != sent_->settings.stop_bits)) {
      append(out, tn::com_port_command(com::set_stopsize,
                                       s.stop_bits == 2 ? com::stopsize_2 : com::stopsize_1));
    }
    if (wanted_.modem_control_set &&
        (!sent_ || !sent_->modem_control_set || wanted_.dtr != sent_->dtr)) {
      append(out, tn::com_port_command(com::set_control,
                                       wanted_.dtr ? com::control_dtr_on : com::control_dtr_off));
    }
    if (wanted_.modem_control_set &&
        (!sent_ || !sent_->modem_control_set || wanted_.rts != sent_->rts)) {
      append(out, tn::com_port_command(com::set_control,
                                       wanted_.rts ? com::control_rts_on : com::control_rts_off));
    }
    if (wanted_.line_control_set &&
        (!sent_ || !sent_->line_control_set || wanted_.break_on != sent_->break_on)) {
      append(out,
             tn::com_port_command(com::set_control, wanted_.break_on ? com::control_break_on
                                                                     : com::control_break_off));
    }
    // sent_ is empty only on the first pass after an agreement, so the mask asking for all
    // modem-state changes goes out once.
    if (!sent_) append(out, tn::com_port_command(com::set_modemstate_mask, 0xFF));
    sent_ = wanted_;
    if (!out.empty()) write_all(out);
  }

  // Decodes under the lock but calls the handler after releasing it: the handler may lower DTR or
  // RTS on this thread, and set_modem_control() would then wait for a mutex its own thread holds.
  void on_data(std::span<const std::uint8_t> bytes) override {
    std::vector<Delivery> deliveries;
    {
      std::lock_guard lock(state_mutex_);
      std::vector<std::uint8_t> replies;
      std::vector<std::uint8_t> data;
      for (const std::uint8_t byte : bytes) {
        auto event = decoder_.push(byte);
        if (!event) continue;
        switch (event->kind) {
          case tn::Event::Kind::data:
            data.push_back(event->byte);
            break;
          case tn::Event::Kind::negotiation: {
            const bool was_enabled = options_.local_enabled(tn::option_com_port);
            append(replies, options_.receive(event->byte, event->option));
            // Only the change from off to on counts, so a repeated agreement does not resend the
            // settings. Pending replies are written first to keep them ahead of the commands, and
            // clearing sent_ makes send_changes() send everything the program has set.
            if (!was_enabled && options_.local_enabled(tn::option_com_port)) {
              write_all(replies);
              replies.clear();
              sent_.reset();
              send_changes();
            }
            break;
          }
          case tn::Event::Kind::subnegotiation: {
            if (event->option != tn::option_com_port) break;
            // Only command 107 (100 + 7, the server's modem-state notification) is acted on;
            // answers to our own commands are passed over.
            const auto command = tn::parse_com_port(event->payload);
            if (!command || command->value.empty() ||
                command->command != com::server_offset + com::notify_modemstate) {
              break;
            }
            const auto status = static_cast<std::uint8_t>(command->value[0] & modem_state_lines);
            if (status == modem_status_) break;
            modem_status_ = status;
            // Data decoded so far is queued ahead of the status to keep the order of arrival: 'A',
            // a CTS change and 'B' become three deliveries. clear() then puts the moved-from
            // vector in a known empty state for the bytes that follow.
            if (!data.empty()) deliveries.emplace_back(std::move(data));
            data.clear();
            deliveries.emplace_back(status);
            break;
          }
          case tn::Event::Kind::command:
            break;
        }
      }
      if (!data.empty()) deliveries.emplace_back(std::move(data));
      if (!replies.empty()) write_all(replies);
    }
    for (const Delivery& delivery : deliveries) {
      if (const auto* data = std::get_if<std::vector<std::uint8_t>>(&delivery)) {
        deliver_bytes(*data);
      } else {
        deliver_modem_status(std::get<std::uint8_t>(delivery));
      }
    }
  }

  std::string end_of_stream_reason() const override { return "connection closed by the server"; }

  // Guards decoder_, options_, wanted_ and sent_. It stays held while commands are written, so
  // their order matches the updates of sent_.
  std::mutex state_mutex_;
  tn::Decoder decoder_;
  tn::OptionTable options_;
  PortState wanted_;
  std::optional<PortState> sent_;
  // Until the server tells otherwise the port is taken as ready.
  std::atomic<std::uint8_t> modem_status_{uart::msr_cts | uart::msr_dsr};
};

}  // namespace

SerialOpenResult open_rfc2217_line(const std::string& address, std::string_view host_port,
                                   Waker& waker, int cancel_fd) {
  const TcpConnectResult connected = tcp_connect(host_port, connect_timeout_ms, cancel_fd);
  if (connected.fd < 0) {
    return {nullptr, address + ": " + connected.error,
            connected.unusable ? OpenFailure::unusable : OpenFailure::unavailable};
  }
  return {std::make_unique<Rfc2217Line>(address, connected.fd, waker), {}};
}

}  // namespace pc
