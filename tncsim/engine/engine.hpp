#pragma once
// The simulated TNCs and the air between them, single-threaded: bytes from a
// computer go in with the time they arrive, what a TNC has for its computer is
// read out, and advance() moves time on (pacing, air, the escape timer).
//
// Command mode: with ECHO ON every printable byte typed is echoed (a new TNC
// starts with echo off unless its options say otherwise); a carriage return
// gives "\r\n", the line is carried out, answers end "\r\n" and the prompt
// "cmd:" follows (except after a command that leaves command mode). Backspace
// or DEL removes the last typed character ("\b \b" when echoing), Ctrl-C drops
// the line and shows a fresh prompt; other control bytes and bytes above 7Eh
// are ignored.
// Converse mode sends each line at its carriage return (or every 256 bytes);
// Ctrl-C goes to command mode with "\r\ncmd:". Transparent mode passes every
// byte and is left only by the guard-time escape, which shows "\r\ncmd:".
// WEFAX mode streams scan lines until Ctrl-C, which drops the scan bytes not
// yet sent and goes to command mode silently; the next carriage return
// brings the prompt. A break is ignored. Converse and transparent bytes typed
// while not connected go nowhere. CONNECT links two TNCs at once (both go to
// converse mode); DISCONNECT completes once the air buffer is sent. The air
// carries frames of up to a packet: one lost is sent again after a delay, and
// too many losses in a row break the link ("*** retry count exceeded").
//
// A TNC given to an outside AX.25 stack (set_outside_link) asks the stack for
// what the air did here: its MYCALL is registered, CONNECT waits for the stack
// to confirm or fail, what it would send goes out in packets of at most PACLEN
// bytes through take_packet(), and the stack's answers come in through the
// link_* calls. While the stack holds as many frames as it should (busy), the
// TNC takes no converse or transparent bytes, so CTS drops.

#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tnc/tnc_commands.hpp"
#include "tncsim/engine/outside_link.hpp"
#include "tncsim/engine/remote_station.hpp"
#include "tncsim/engine/simulator_options.hpp"
#include "tncsim/engine/test_chart.hpp"
#include "tncsim/engine/tnc_state.hpp"

namespace tncsim {

// Capacities that bound every buffer whatever the input.
inline constexpr std::size_t command_line_capacity = 256;
inline constexpr std::size_t packet_length = 256;
inline constexpr std::size_t output_capacity = 65536;     // local messages stop here
inline constexpr std::size_t wefax_lookahead = 160;       // scan bytes queued ahead
inline constexpr std::size_t wefax_live_capacity = 1000;  // received lines held; the oldest go

// The answers this TNC gives.
inline constexpr std::string_view unknown_command_reply = "?Unknown command\r\n";
inline constexpr std::string_view bad_parameter_reply = "?Bad parameter\r\n";
inline constexpr std::string_view not_connected_reply = "Not connected\r\n";
inline constexpr std::string_view connected_message = "*** CONNECTED to ";
inline constexpr std::string_view disconnected_message = "*** DISCONNECTED\r\n";
inline constexpr std::string_view no_answer_message = "*** retry count exceeded\r\n";
inline constexpr std::string_view echo_station_text = "echo station: sends back every line";
inline constexpr std::string_view picture_station_text =
    "picture station: stores a picture sent with Alt-F1, sends one on SEND";

class Engine {
 public:
  explicit Engine(SimulatorOptions options, std::uint64_t start_us = 0);

  // The TNCs with a computer; an automatic station's TNC comes after them.
  int tnc_count() const { return static_cast<int>(tncs_.size()) - (station_ ? 1 : 0); }
  // Bytes each TNC holds in either direction (see SimulatorOptions::tnc_buffer).
  std::size_t tnc_buffer() const { return tnc_buffer_; }
  // The automatic picture station, if there is one.
  const RemoteStation* station() const { return station_ ? &*station_ : nullptr; }

  // Computer -> TNC.
  void input(int tnc, std::uint8_t byte, std::uint64_t now_us);
  void input(int tnc, std::string_view bytes, std::uint64_t now_us);
  // TNC -> computer: what is on the line now (nothing while RTS is low).
  std::size_t read(int tnc, std::span<std::uint8_t> out);
  std::string read_all(int tnc);  // what read() would give now, as text
  std::size_t readable(int tnc) const;

  [[nodiscard]] bool cts(int tnc) const;
  [[nodiscard]] bool can_take_byte(int tnc) const;

  void set_rts(int tnc, bool on);
  void set_dtr(int tnc, bool on);
  void set_break(int tnc, bool on);
  void set_baud(int tnc, std::uint32_t bits_per_second);
  void set_cts_held_low(int tnc, bool held);
  void set_remote_echo(int tnc, bool on);
  void set_air_rate(std::uint32_t bytes_per_second) { air_bytes_per_second_ = bytes_per_second; }
  void set_serial_loss_rate(double rate) { serial_loss_rate_ = rate; }
  void set_serial_corruption_rate(double rate) { serial_corruption_rate_ = rate; }
  void set_air_loss_rate(double rate) { air_loss_rate_ = rate; }

  // A line from the receiver, for every TNC in WEFAX mode (live stream only).
  void push_wefax_line(const ScanLine& line);
  // Received lines the slowest TNC in WEFAX mode has yet to send.
  std::size_t wefax_backlog() const;
  // How many times a TNC has entered WEFAX mode.
  std::uint64_t wefax_starts() const { return wefax_starts_; }

  void advance(std::uint64_t now_us);
  // Nothing waits on time: no stream, no bytes on the air or being paced out, no
  // escape or disconnect in progress. Until the next input, advance() changes nothing.
  [[nodiscard]] bool quiet() const;

  TncMode mode(int tnc) const { return at(tnc).mode; }
  int peer(int tnc) const { return at(tnc).peer; }
  const std::string& mycall(int tnc) const { return at(tnc).mycall; }
  // Bytes held in the TNC's buffers (for checks that memory stays bounded).
  std::size_t buffered_bytes(int tnc) const;

  // The link carried by an outside stack; turning it on asks to register MYCALL.
  void set_outside_link(int tnc, bool on);
  std::vector<LinkRequest> take_link_requests(int tnc);
  // One packet for the stack, if one is due: PACLEN bytes, or fewer when the
  // line is complete (converse mode) or the computer has paused (transparent).
  std::size_t take_packet(int tnc, std::span<std::uint8_t> out, std::uint64_t now_us);
  // The stack confirmed a connect, or a station connected to us; false when
  // this TNC is linked to another station already (the caller refuses it).
  [[nodiscard]] bool link_up(int tnc, std::string_view remote_call);
  // A connect that did not happen: note (a whole line) or the usual failure line.
  void link_failed(int tnc, std::string_view note = {});
  // The link ended (by either side, or the stack went): note first, if any.
  void link_down(int tnc, std::string_view note = {});
  void link_data(int tnc, std::span<const std::uint8_t> bytes);
  // Room toward the computer for what the stack delivers.
  [[nodiscard]] bool link_can_receive(int tnc) const;
  void set_link_busy(int tnc, bool busy);
  // Shows a whole line from the stack's side (a refused call sign).
  void link_note(int tnc, std::string_view line);
  LinkState link_state(int tnc) const { return at(tnc).link; }
  const std::string& remote_call(int tnc) const { return at(tnc).remote_call; }
  int paclen(int tnc) const { return at(tnc).paclen; }

 private:
  TncState& at(int tnc);
  const TncState& at(int tnc) const;

  void emit(TncState& t, std::string_view text);
  void prompt(TncState& t) { emit(t, tnc::prompt); }
  void command_byte(int tnc, std::uint8_t byte, std::uint64_t now_us);
  void converse_byte(int tnc, std::uint8_t byte);
  void transparent_byte(int tnc, std::uint8_t byte, std::uint64_t now_us);
  void execute(int tnc, std::string_view line, std::uint64_t now_us);
  void connect(int tnc, std::string_view call);
  // was_transparent: tnc has just left transparent mode for the disconnect.
  void finish_disconnect(int tnc, bool was_transparent = false);
  // Back to command mode if transparent; true if it was.
  [[nodiscard]] bool leave_transparent_mode(TncState& t);
  void send_to_air(TncState& t, std::span<const std::uint8_t> bytes);
  void flush_converse_line(TncState& t);
  void enter_command_mode(TncState& t) { t.mode = TncMode::command; }
  [[nodiscard]] bool linked(const TncState& t) const {
    return t.peer >= 0 || (t.outside && t.link == LinkState::up);
  }
  void connect_outside(TncState& t, const std::string& call);
  void request(TncState& t, LinkRequest::Kind kind, std::string call);

  void pace(TncState& t, std::uint64_t elapsed_us);
  void carry_air(int tnc, std::uint64_t elapsed_us);
  [[nodiscard]] bool takes_from_air(const TncState& t) const;
  void receive_from_air(TncState& t, std::uint8_t byte);
  [[nodiscard]] bool start_air_frame(int tnc);
  void refill_wefax(TncState& t);
  void drop_wefax_backlog(TncState& t);
  void run_station(std::uint64_t now_us, std::uint64_t elapsed_us);

  std::vector<TncState> tncs_;
  std::vector<ScanLine> wefax_lines_;  // empty until the test chart is first needed
  bool wefax_live_;
  std::uint64_t wefax_starts_ = 0;
  std::size_t tnc_buffer_;
  std::uint32_t air_bytes_per_second_;
  double serial_loss_rate_;
  double serial_corruption_rate_;
  double air_loss_rate_;
  int air_retries_;
  std::uint64_t air_retry_us_;
  std::mt19937_64 random_;
  std::uint64_t now_us_;
  std::vector<std::uint8_t> scratch_;
  std::optional<RemoteStation> station_;
  int station_index_ = -1;
};

}  // namespace tncsim
