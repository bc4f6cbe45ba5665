/*
 * Simulates TNCs as state machines fed one byte at a time, with time handed in by the caller in
 * microseconds. Input goes by mode: command bytes build a line for execute(), while converse and
 * transparent bytes end up in air_tx when there is a link. advance() moves air_tx to the linked
 * peer's out queue at the air rate, runs the built-in station, then releases out at the baud rate
 * for read(). TNCs marked outside skip that path: an outside stack collects packets and link
 * requests and reports back through the link_ methods. A WEFAX stream is topped up in out each
 * time it is read or time advances.
 */
#include "tncsim/engine/engine.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tnc/tnc_commands.hpp"

namespace tncsim {
namespace {

// A WEFAX command that starts the stream (its argument accepted).
bool starts_wefax(const std::string& line) {
  // Makes the same test as the wefax case of execute(). The two have to agree, or a refused
  // command loses its line break or an accepted one gets a break ahead of the picture.
  const Command command = parse_command(line);
  int value = 0;
  return command.kind == CommandKind::wefax && parse_number(command.argument, 1, 65535, value);
}

constexpr std::uint8_t backspace = 0x08;
constexpr std::uint8_t delete_char = 0x7F;
// Credit is elapsed microseconds times bytes per second, so a byte costs a million units. At 120
// bytes/s a step of 10,000 us earns 1,200,000: one byte, with 200,000 carried over.
constexpr std::uint64_t byte_us = 1'000'000;           // air credit of one byte
// Credit here is elapsed microseconds times bits per second. At 9600 baud a step of 10,000 us
// earns 96,000,000 units: nine bytes, with 6,000,000 carried over.
constexpr std::uint64_t line_byte_units = 10'000'000;  // one byte: 10 bits
constexpr std::uint64_t longest_step_us = 10'000'000;  // a bigger jump counts as this

// Without a blank, find() gives npos and the whole text is returned. connect() uses this so that
// anything after the call sign is ignored.
std::string_view first_word(std::string_view text) {
  return text.substr(0, text.find(' '));
}

}  // namespace

// Clamps what would break later arithmetic or indexing: at least one TNC and at most 64, no
// negative retry count, and a buffer no smaller than smallest_tnc_buffer.
Engine::Engine(SimulatorOptions options, std::uint64_t start_us)
    : tncs_(static_cast<std::size_t>(std::clamp(options.tnc_count, 1, 64))),
      wefax_lines_(std::move(options.wefax_lines)),
      wefax_live_(options.wefax_live),
      tnc_buffer_(std::max(options.tnc_buffer, smallest_tnc_buffer)),
      air_bytes_per_second_(options.air_bytes_per_second),
      serial_loss_rate_(options.serial_loss_rate),
      serial_corruption_rate_(options.serial_corruption_rate),
      air_loss_rate_(options.air_loss_rate),
      air_retries_(std::max(options.air_retries, 0)),
      air_retry_us_(std::uint64_t{options.air_retry_ms} * 1000),
      random_(options.seed),
      now_us_(start_us) {
  // A missing or empty entry gets a numbered default counted from 1, so the TNC at index 0 becomes
  // N0CALL-1.
  for (std::size_t i = 0; i < tncs_.size(); ++i) {
    const bool named = i < options.calls.size() && !options.calls[i].empty();
    tncs_[i].mycall = named ? options.calls[i] : "N0CALL-" + std::to_string(i + 1);
    tncs_[i].command_echo = options.command_echo;
  }
  // The station gets a TNC entry of its own behind the others, so connect() finds it by call like
  // any TNC. Its call is copied before options.station is moved away.
  if (!options.station.call.empty()) {
    tncs_.emplace_back().mycall = options.station.call;
    station_index_ = static_cast<int>(tncs_.size()) - 1;
    station_.emplace(std::move(options.station));
  }
}

TncState& Engine::at(int tnc) {
  if (tnc < 0 || tnc >= static_cast<int>(tncs_.size())) throw std::out_of_range("no such TNC");
  return tncs_[static_cast<std::size_t>(tnc)];
}

const TncState& Engine::at(int tnc) const {
  if (tnc < 0 || tnc >= static_cast<int>(tncs_.size())) throw std::out_of_range("no such TNC");
  return tncs_[static_cast<std::size_t>(tnc)];
}

// Text that does not fit below output_capacity is cut off without notice. Once text follows
// picture bytes, the end of out is no longer pure picture, so wefax_tail goes to 0; otherwise
// drop_wefax_backlog() would cut this text away.
void Engine::emit(TncState& t, std::string_view text) {
  const std::size_t room = output_capacity - std::min(output_capacity, t.out.size());
  const std::size_t n = std::min(room, text.size());
  t.out.insert(t.out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  if (n > 0) t.wefax_tail = 0;
}

void Engine::input(int tnc, std::string_view bytes, std::uint64_t now_us) {
  for (const char c : bytes) input(tnc, static_cast<std::uint8_t>(c), now_us);
}

// The mode is looked at afresh for each byte, so one block of input can hold a command line and,
// after its Return, data for the mode that the command selected.
void Engine::input(int tnc, std::uint8_t byte, std::uint64_t now_us) {
  TncState& t = at(tnc);
  switch (t.mode) {
    case TncMode::command:
      command_byte(tnc, byte, now_us);
      break;
    case TncMode::converse:
      converse_byte(tnc, byte);
      break;
    case TncMode::transparent:
      transparent_byte(tnc, byte, now_us);
      break;
    case TncMode::wefax:
      // A streaming TNC ignores all input but this byte. The backlog is dropped before any text is
      // emitted, since emit() clears the count of picture bytes that the drop relies on.
      if (byte == tnc::command_char) {
        drop_wefax_backlog(t);
        enter_command_mode(t);
      }
      break;
  }
}

// Collects printable ASCII up to command_line_capacity; what comes beyond that is dropped and not
// echoed, so the echo shows what the line really holds.
void Engine::command_byte(int tnc, std::uint8_t byte, std::uint64_t now_us) {
  TncState& t = at(tnc);
  if (byte == tnc::carriage_return) {
    // Taking the line out first leaves command_line empty before execute() runs, whatever mode the
    // command leads to.
    const std::string line = std::exchange(t.command_line, {});
    // The line break answers the Return. Without echo a WEFAX stream starts at
    // once instead: a line break before it would shift every scan by 2 bytes.
    if (t.command_echo || !starts_wefax(line)) emit(t, "\r\n");
    execute(tnc, line, now_us);
  } else if (byte == tnc::command_char) {
    // The command character abandons a half-typed line and answers with a fresh prompt.
    t.command_line.clear();
    emit(t, "\r\n");
    prompt(t);
  } else if (byte == backspace || byte == delete_char) {
    if (!t.command_line.empty()) {
      t.command_line.pop_back();
      // Steps back, overwrites the character with a blank and steps back again, which rubs it out
      // on the terminal.
      if (t.command_echo) emit(t, "\b \b");
    }
  } else if (byte >= 0x20 && byte < 0x7F && t.command_line.size() < command_line_capacity) {
    t.command_line.push_back(static_cast<char>(byte));
    const char echo = static_cast<char>(byte);
    if (t.command_echo) emit(t, std::string_view(&echo, 1));
  }
}

// Gathers a line and sends it at Return, at packet_length bytes, or when the command character
// ends the mode. Correction reaches only bytes still in converse_line; what was flushed is already
// queued for the air.
void Engine::converse_byte(int tnc, std::uint8_t byte) {
  TncState& t = at(tnc);
  if (byte == tnc::command_char) {
    flush_converse_line(t);
    enter_command_mode(t);
    emit(t, "\r\n");
    prompt(t);
  } else if (byte == backspace || byte == delete_char) {
    if (!t.converse_line.empty()) t.converse_line.pop_back();
  } else {
    t.converse_line.push_back(static_cast<char>(byte));
    if (byte == tnc::carriage_return || t.converse_line.size() >= packet_length) {
      flush_converse_line(t);
    }
  }
}

// The escape detector decides which bytes to release into scratch_ and may hold some back until
// later input or advance() settles what they are. air_last_us moves only when bytes are released,
// and take_packet() measures its wait from there.
void Engine::transparent_byte(int tnc, std::uint8_t byte, std::uint64_t now_us) {
  TncState& t = at(tnc);
  scratch_.clear();
  t.escape.push(byte, now_us, scratch_);
  send_to_air(t, scratch_);
  if (!scratch_.empty()) t.air_last_us = now_us;
}

void Engine::flush_converse_line(TncState& t) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.converse_line.data());
  send_to_air(t, std::span<const std::uint8_t>(bytes, t.converse_line.size()));
  t.converse_line.clear();
}

void Engine::send_to_air(TncState& t, std::span<const std::uint8_t> bytes) {
  if (!linked(t)) return;  // nobody to send to
  // One packet more than the level at which cts() drops, so a converse line finished just below
  // that level still fits. Bytes beyond it are lost.
  const std::size_t limit = tnc_buffer_ + packet_length;
  for (const std::uint8_t byte : bytes) {
    if (t.air_tx.size() >= limit) break;  // the computer ignored CTS
    t.air_tx.push_back(byte);
  }
}

// Runs one command line. Cases that break get the prompt at the end; those that return have left
// command mode or await an answer from the outside stack.
void Engine::execute(int tnc, std::string_view line, std::uint64_t now_us) {
  TncState& t = at(tnc);
  const Command command = parse_command(line);
  switch (command.kind) {
    case CommandKind::empty:
      break;
    case CommandKind::converse:
      t.mode = TncMode::converse;
      return;
    case CommandKind::transparent:
      t.mode = TncMode::transparent;
      t.escape.reset(now_us);
      return;
    case CommandKind::connect:
      // A successful local connect has switched to converse mode. Still being in command mode
      // means a query or a refusal, which gets the prompt.
      connect(tnc, command.argument);
      // Waiting for the outside stack: its answer brings the line.
      if (t.mode != TncMode::command || t.link == LinkState::connecting) return;
      break;
    case CommandKind::disconnect:
      // A connect still waiting for its answer is called off at once. With link already down, a
      // late link_failed() or link_down() is ignored and the message is not repeated.
      if (t.outside && t.link == LinkState::connecting) {
        request(t, LinkRequest::Kind::disconnect, t.remote_call);
        t.link = LinkState::down;
        emit(t, disconnected_message);
      } else if (!linked(t)) {
        emit(t, not_connected_reply);
      } else {
        // Bytes already queued go out first: advance() completes the disconnect once air_tx is
        // empty. With nothing queued it is done here, ahead of the prompt.
        t.disconnect_pending = true;
        if (t.air_tx.empty()) finish_disconnect(tnc);
      }
      break;
    case CommandKind::mycall:
      if (command.argument.empty()) {
        emit(t, "MYCALL " + t.mycall + "\r\n");
      } else {
        // normalize_call() writes straight into t.mycall, so the old call is kept to tell the
        // outside stack which one to unregister.
        const std::string old_call = t.mycall;
        if (!normalize_call(command.argument, t.mycall)) {
          emit(t, bad_parameter_reply);
        } else if (t.outside && t.mycall != old_call) {
          request(t, LinkRequest::Kind::unregister_call, old_call);
          request(t, LinkRequest::Kind::register_call, t.mycall);
        }
      }
      break;
    case CommandKind::paclen:
      if (command.argument.empty()) {
        emit(t, "PACLEN " + std::to_string(t.paclen) + "\r\n");
      } else if (!parse_number(command.argument, 1, max_packet_bytes, t.paclen)) {
        emit(t, bad_parameter_reply);
      }
      break;
    case CommandKind::maxusers:
      if (command.argument.empty()) {
        emit(t, std::string(tnc::maxusers) + " " + std::to_string(t.maxusers.first) + "/" +
                    std::to_string(t.maxusers.second) + "\r\n");
      } else if (!parse_maxusers(command.argument, t.maxusers)) {
        emit(t, bad_parameter_reply);
      }
      break;
    case CommandKind::wefax: {
      int value = 0;
      if (!parse_number(command.argument, 1, 65535, value)) {
        emit(t, bad_parameter_reply);
        break;
      }
      // The mode is set before refill_wefax(), which does nothing in any other mode. Row 0 and an
      // empty live queue make each stream start afresh.
      t.mode = TncMode::wefax;
      t.wefax_row = 0;
      t.wefax_live_lines.clear();
      ++wefax_starts_;
      refill_wefax(t);
      return;
    }
    case CommandKind::echo:
      if (command.argument.empty()) {
        emit(t, t.command_echo ? "ECHO ON\r\n" : "ECHO OFF\r\n");
      } else if (equal_ignoring_case(command.argument, "ON")) {
        t.command_echo = true;
      } else if (equal_ignoring_case(command.argument, "OFF")) {
        t.command_echo = false;
      } else {
        emit(t, bad_parameter_reply);
      }
      break;
    // Lists the other TNCs that have remote echo on, and the picture station if there is one; the
    // asking TNC is left out.
    case CommandKind::stations: {
      bool any = false;
      for (int i = 0; i < tnc_count(); ++i) {
        if (i == tnc || !at(i).remote_echo) continue;
        emit(t, at(i).mycall + "  " + std::string(echo_station_text) + "\r\n");
        any = true;
      }
      if (station_) {
        emit(t, station_->options().call + "  " + std::string(picture_station_text) + "\r\n");
        any = true;
      }
      if (!any) emit(t, "No built-in stations\r\n");
      break;
    }
    case CommandKind::unknown:
      emit(t, unknown_command_reply);
      break;
  }
  prompt(t);
}

// Without an argument it only reports the link. Otherwise it refuses a malformed call or the TNC's
// own, then a second link, and only then hands over to the outside stack or looks for a local TNC.
void Engine::connect(int tnc, std::string_view argument) {
  TncState& t = at(tnc);
  const std::string peer_call = t.outside ? t.remote_call : t.peer < 0 ? "" : at(t.peer).mycall;
  if (argument.empty()) {
    emit(t, !linked(t) ? std::string(not_connected_reply) : "Connected to " + peer_call + "\r\n");
    return;
  }
  std::string call;
  if (!normalize_call(first_word(argument), call) || call == t.mycall) {
    emit(t, bad_parameter_reply);
    return;
  }
  if (linked(t) || (t.outside && t.link != LinkState::down)) {
    emit(t, "?Already connected to " + peer_call + "\r\n");
    return;
  }
  if (t.outside) {
    connect_outside(t, call);
    return;
  }
  int target = -1;
  // Searches the station's entry too. If several TNCs share the call, the last one is taken.
  for (int i = 0; i < static_cast<int>(tncs_.size()); ++i) {
    if (i != tnc && at(i).mycall == call) target = i;
  }
  if (target < 0) {
    emit(t, no_answer_message);
    emit(t, disconnected_message);
    return;
  }
  TncState& other = at(target);
  if (other.peer >= 0) {
    emit(t, "*** " + call + " busy\r\n");
    emit(t, disconnected_message);
    return;
  }
  // A local link is always recorded on both sides; finish_disconnect() finds the other end through
  // peer and clears both.
  t.peer = target;
  other.peer = tnc;
  t.disconnect_pending = other.disconnect_pending = false;
  emit(t, std::string(connected_message) + call + "\r\n");
  t.mode = TncMode::converse;
  // A transparent or WEFAX peer is linked without being told, as the message would land in the
  // middle of its data. In the other modes a half-typed command is discarded.
  if (other.mode == TncMode::command || other.mode == TncMode::converse) {
    emit(other, std::string(connected_message) + t.mycall + "\r\n");
    other.command_line.clear();
    other.mode = TncMode::converse;
  }
}

// Prints no prompt itself: the result tells the caller to do so after its own messages, so that
// the prompt comes last.
bool Engine::leave_transparent_mode(TncState& t) {
  if (t.mode != TncMode::transparent) return false;
  t.escape.reset(now_us_);
  enter_command_mode(t);
  return true;
}

// Ends a link now, whatever is still queued. was_transparent says that the caller has already
// taken this TNC out of transparent mode, so it is still owed a prompt; the peer is taken out
// here.
void Engine::finish_disconnect(int tnc, bool was_transparent) {
  TncState& t = at(tnc);
  if (t.outside) {
    // The stack says when the link is down.
    t.disconnect_pending = false;
    if (t.link != LinkState::up) return;
    // Only the request goes out here. Messages and cleanup wait for link_down(), and the state
    // check keeps the request from being sent twice.
    t.link = LinkState::disconnecting;
    request(t, LinkRequest::Kind::disconnect, t.remote_call);
    return;
  }
  if (t.peer < 0) return;
  TncState& other = at(t.peer);
  // A link that goes while a TNC is transparent (a transfer on it, say) takes it
  // back to command mode, so that its computer is told as of any disconnect.
  const bool transparent[] = {was_transparent, leave_transparent_mode(other)};
  int index = 0;
  for (TncState* side : {&t, &other}) {
    const bool left_transparent = transparent[index++];
    side->peer = -1;
    side->disconnect_pending = false;
    // Unsent bytes of both directions go, along with frame and retry state, so that nothing leaks
    // into the next link.
    side->air_tx.clear();
    side->air_credit = 0;
    side->air_frame_left = 0;
    side->air_retries = 0;
    if (side->mode == TncMode::command || side->mode == TncMode::converse) {
      emit(*side, disconnected_message);
    }
    if (left_transparent) prompt(*side);
  }
}

// paced counts the bytes at the front of out that have had their time on the serial line. At baud
// 0 there is no pacing and all of out is readable; with RTS off nothing is.
std::size_t Engine::readable(int tnc) const {
  const TncState& t = at(tnc);
  if (!t.rts) return 0;
  return t.baud == 0 ? t.out.size() : std::min(t.paced, t.out.size());
}

std::size_t Engine::read(int tnc, std::span<std::uint8_t> out) {
  TncState& t = at(tnc);
  const std::size_t n = std::min(out.size(), readable(tnc));
  std::copy_n(t.out.begin(), n, out.begin());
  t.out.erase(t.out.begin(), t.out.begin() + static_cast<std::ptrdiff_t>(n));
  t.paced -= std::min(t.paced, n);
  // Reading from the front may eat into the picture bytes at the end, so their count is capped at
  // what is left.
  t.wefax_tail = std::min(t.wefax_tail, t.out.size());
  refill_wefax(t);
  return n;
}

std::string Engine::read_all(int tnc) {
  // What is readable now; a WEFAX stream refills as it is read and never ends.
  std::string text(readable(tnc), '\0');
  const std::size_t n =
      read(tnc, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
  text.resize(n);
  return text;
}

// Only converse and transparent input fills the air buffer, so the other modes always accept. The
// unfinished converse line counts as well, because it will move to air_tx as a whole.
bool Engine::can_take_byte(int tnc) const {
  const TncState& t = at(tnc);
  if (t.mode != TncMode::converse && t.mode != TncMode::transparent) return true;
  if (t.link_busy) return false;
  return t.air_tx.size() + t.converse_line.size() < tnc_buffer_;
}

bool Engine::cts(int tnc) const {
  return !at(tnc).cts_held_low && can_take_byte(tnc);
}

void Engine::set_rts(int tnc, bool on) {
  at(tnc).rts = on;
}
void Engine::set_dtr(int tnc, bool on) {
  at(tnc).dtr = on;
}
void Engine::set_break(int tnc, bool on) {
  at(tnc).line_break = on;
}
void Engine::set_cts_held_low(int tnc, bool held) {
  at(tnc).cts_held_low = held;
}
void Engine::set_remote_echo(int tnc, bool on) {
  at(tnc).remote_echo = on;
}

void Engine::set_baud(int tnc, std::uint32_t bits_per_second) {
  TncState& t = at(tnc);
  // While unpaced, paced is not kept up to date. Bytes queued before the change stay readable at
  // once; only later ones wait for the new rate.
  if (t.baud == 0) t.paced = t.out.size();  // already on the line
  t.baud = bits_per_second;
  t.pace_credit = 0;
}

std::size_t Engine::buffered_bytes(int tnc) const {
  const TncState& t = at(tnc);
  return t.out.size() + t.air_tx.size() + t.command_line.size() + t.converse_line.size();
}

// Time never runs backwards here, and a jump of 60 s earns only 10 s of credit. The order matters:
// escapes release their bytes before the air carries them, and pacing comes last so that it covers
// what has just arrived.
void Engine::advance(std::uint64_t now_us) {
  const std::uint64_t elapsed_us =
      std::min(now_us > now_us_ ? now_us - now_us_ : 0, longest_step_us);
  now_us_ = std::max(now_us_, now_us);
  for (int i = 0; i < tnc_count(); ++i) {
    TncState& t = at(i);
    if (t.mode == TncMode::transparent) {
      scratch_.clear();
      // Silence can both release held bytes and complete the escape. Released bytes are queued
      // first, then the TNC returns to command mode with a prompt.
      const bool escaped = t.escape.advance(now_us, scratch_);
      send_to_air(t, scratch_);
      if (!scratch_.empty()) t.air_last_us = now_us;
      if (escaped) {
        enter_command_mode(t);
        emit(t, "\r\n");
        prompt(t);
      }
    }
  }
  for (int i = 0; i < tnc_count(); ++i) {
    carry_air(i, elapsed_us);
    TncState& t = at(i);
    // Checked after carry_air(), so a disconnect completes in the same step that sends the last
    // queued byte.
    if (t.disconnect_pending && t.air_tx.empty()) finish_disconnect(i);
  }
  if (station_) run_station(now_us, elapsed_us);
  for (TncState& t : tncs_) {
    refill_wefax(t);
    pace(t, elapsed_us);
  }
}

// Plays the computer attached to the station's TNC, without serial pacing: feeds it what has
// arrived, lets it advance knowing how much is still unsent, and queues its output for the air.
// When the link is gone, a busy station is reset.
void Engine::run_station(std::uint64_t now_us, std::uint64_t elapsed_us) {
  TncState& s = at(station_index_);
  // What came over the air is the station's to read, at once.
  while (!s.out.empty()) {
    station_->receive(s.out.front(), now_us);
    s.out.pop_front();
  }
  s.paced = 0;
  if (s.peer < 0) {
    if (station_->busy()) station_->reset();
    return;
  }
  station_->advance(now_us, s.air_tx.size());
  const std::string out = station_->take_output();
  send_to_air(s, std::span(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()));
  carry_air(station_index_, elapsed_us);
  if (s.disconnect_pending && s.air_tx.empty()) finish_disconnect(station_index_);
}

// True when no work is left that the passing of time alone would move on. A test chart stream
// never ends, so it is never quiet, while a live stream is quiet with no lines waiting. Output
// held by RTS off does not count, since time cannot release it.
bool Engine::quiet() const {
  if (station_ && station_->busy()) return false;
  const bool live = wefax_live_;
  return std::all_of(tncs_.begin(), tncs_.end(), [live](const TncState& t) {
    const bool streaming = t.mode == TncMode::wefax && (!live || !t.wefax_live_lines.empty());
    const bool escaping = t.mode == TncMode::transparent && t.escape.held() > 0;
    const bool on_air = t.peer >= 0 && !t.air_tx.empty();
    const bool pacing = t.baud > 0 && t.rts && t.paced < t.out.size();
    return !streaming && !escaping && !on_air && !pacing && !t.disconnect_pending;
  });
}

// Refusing leaves the bytes in the sender's air_tx, which in turn drops its CTS. A WEFAX stream
// takes nothing, to keep other bytes out of the picture; an echoing TNC also needs air room, as
// each byte it takes adds one to send back.
bool Engine::takes_from_air(const TncState& t) const {
  if (t.mode == TncMode::wefax || t.out.size() >= tnc_buffer_) return false;
  return !t.remote_echo || t.mode == TncMode::transparent || t.air_tx.size() < tnc_buffer_;
}

void Engine::receive_from_air(TncState& t, std::uint8_t byte) {
  // The station answers what its TNC received; the serial line's faults come after.
  if (t.remote_echo && t.mode != TncMode::transparent) t.air_tx.push_back(byte);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  if (serial_loss_rate_ > 0 && chance(random_) < serial_loss_rate_) return;
  if (serial_corruption_rate_ > 0 && chance(random_) < serial_corruption_rate_) {
    // The mask is 1 to 255, never 0, so a corrupted byte always differs from the original: 0x41
    // with mask 0x01 becomes 0x40.
    byte ^= static_cast<std::uint8_t>(1 + random_() % 255);
  }
  t.out.push_back(byte);
  t.wefax_tail = 0;
}

// Draws the loss once for a whole frame; true means that its bytes may flow. With air_retries_ at
// 2, the first and second loss in a row each set a wait of air_retry_us_, and the third ends the
// link. A frame that gets through resets the count.
bool Engine::start_air_frame(int tnc) {
  TncState& t = at(tnc);
  if (now_us_ < t.air_retry_at_us) return false;
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  if (air_loss_rate_ > 0 && chance(random_) < air_loss_rate_) {
    if (++t.air_retries > air_retries_) {
      // Transparent mode is left first, or the no-answer text would be withheld by the mode test
      // below. Passing the result on gets the prompt printed after the disconnect message.
      const bool was_transparent = leave_transparent_mode(t);
      if (t.mode == TncMode::command || t.mode == TncMode::converse) emit(t, no_answer_message);
      finish_disconnect(tnc, was_transparent);
    } else {
      t.air_retry_at_us = now_us_ + air_retry_us_;
    }
    return false;
  }
  t.air_retries = 0;
  t.air_frame_left = std::min(t.air_tx.size(), packet_length);
  return true;
}

// Moves bytes to the peer while it accepts them and credit lasts; a rate of 0 means no limit.
// Without a peer the queue is emptied, so old bytes cannot reach a later link.
void Engine::carry_air(int tnc, std::uint64_t elapsed_us) {
  TncState& t = at(tnc);
  if (t.outside) return;  // the stack takes it with take_packet()
  if (t.peer < 0) {
    t.air_tx.clear();
    t.air_frame_left = 0;
    return;
  }
  TncState& other = at(t.peer);
  const std::uint64_t rate = air_bytes_per_second_;
  if (rate > 0) t.air_credit += elapsed_us * rate;
  while (!t.air_tx.empty() && takes_from_air(other) && (rate == 0 || t.air_credit >= byte_us)) {
    if (t.air_frame_left == 0 && !start_air_frame(tnc)) {
      if (t.peer < 0) return;  // too many retries: the link is gone
      break;
    }
    if (rate > 0) t.air_credit -= byte_us;
    const std::uint8_t byte = t.air_tx.front();
    t.air_tx.pop_front();
    --t.air_frame_left;
    receive_from_air(other, byte);
  }
  // Unused air time does not pile up beyond a short burst.
  t.air_credit = std::min(t.air_credit, std::max(byte_us, rate * 10'000));
}

// Turns elapsed time into bytes the reader may take, limited to those waiting; the fraction of a
// byte stays as credit. Once all is released, at most one byte of credit is kept, so that an idle
// second at 9600 baud does not let 960 later bytes through at once.
void Engine::pace(TncState& t, std::uint64_t elapsed_us) {
  if (t.baud == 0 || !t.rts) return;
  t.pace_credit += elapsed_us * t.baud;
  const std::size_t waiting = t.out.size() - std::min(t.paced, t.out.size());
  const std::size_t n =
      static_cast<std::size_t>(std::min<std::uint64_t>(t.pace_credit / line_byte_units, waiting));
  t.paced += n;
  t.pace_credit -= n * line_byte_units;
  if (t.paced >= t.out.size()) t.pace_credit = std::min(t.pace_credit, line_byte_units);
}

// Each streaming TNC has its own queue of live lines. When one is full its oldest line is dropped,
// so a slow reader loses lines without holding up the others.
void Engine::push_wefax_line(const ScanLine& line) {
  for (TncState& t : tncs_) {
    if (t.mode != TncMode::wefax) continue;
    if (t.wefax_live_lines.size() >= wefax_live_capacity) t.wefax_live_lines.pop_front();
    t.wefax_live_lines.push_back(line);
    refill_wefax(t);
  }
}

// Reports the longest queue, that of the slowest reader, not a sum.
std::size_t Engine::wefax_backlog() const {
  std::size_t most = 0;
  for (const TncState& t : tncs_) {
    if (t.mode == TncMode::wefax) most = std::max(most, t.wefax_live_lines.size());
  }
  return most;
}

// Adds scan lines whole or not at all, as a cut line would shift those after it. It stops once
// wefax_lookahead bytes are queued or the next line would pass output_capacity, and counts what it
// adds in wefax_tail.
void Engine::refill_wefax(TncState& t) {
  if (t.mode != TncMode::wefax) return;
  if (wefax_live_) {
    while (!t.wefax_live_lines.empty() && t.out.size() < wefax_lookahead &&
           t.out.size() + tnc::wefax_line_bytes <= output_capacity) {
      const ScanLine& line = t.wefax_live_lines.front();
      t.out.insert(t.out.end(), line.begin(), line.end());
      t.wefax_tail += line.size();
      t.wefax_live_lines.pop_front();
    }
    return;
  }
  // The test chart is drawn when a TNC first streams it: most engines never do.
  if (wefax_lines_.empty()) wefax_lines_ = make_test_chart();
  while (t.out.size() < wefax_lookahead &&
         t.out.size() + tnc::wefax_line_bytes <= output_capacity) {
    const ScanLine& line = wefax_lines_[t.wefax_row % wefax_lines_.size()];
    t.out.insert(t.out.end(), line.begin(), line.end());
    t.wefax_tail += line.size();
    // Wraps to the first row after the last, so the chart repeats for as long as it is read.
    t.wefax_row = (t.wefax_row + 1) % wefax_lines_.size();
  }
}

// Removes only the unread picture bytes at the end of out; text queued before them stays. paced is
// lowered too, or text emitted next would count as already sent and skip the pacing.
void Engine::drop_wefax_backlog(TncState& t) {
  const std::size_t n = std::min(t.wefax_tail, t.out.size());
  t.out.erase(t.out.end() - static_cast<std::ptrdiff_t>(n), t.out.end());
  t.paced = std::min(t.paced, t.out.size());
  t.wefax_tail = 0;
  t.wefax_live_lines.clear();
}

void Engine::request(TncState& t, LinkRequest::Kind kind, std::string call) {
  // Drained by the bridge as it polls; the bound only matters if nobody does.
  constexpr std::size_t request_limit = 256;
  if (t.link_requests.size() < request_limit) t.link_requests.push_back({kind, std::move(call)});
}

// Only records the attempt and asks for it; link_up() or link_failed() brings the outcome.
void Engine::connect_outside(TncState& t, const std::string& call) {
  t.link = LinkState::connecting;
  t.remote_call = call;
  request(t, LinkRequest::Kind::connect, call);
}

void Engine::set_outside_link(int tnc, bool on) {
  TncState& t = at(tnc);
  // Repeating the current setting must not disturb a running link, as a real change resets the
  // link state and discards requests not yet taken.
  if (t.outside == on) return;
  t.outside = on;
  t.link = LinkState::down;
  t.link_busy = false;
  t.link_requests.clear();
  if (on) request(t, LinkRequest::Kind::register_call, t.mycall);
}

std::vector<LinkRequest> Engine::take_link_requests(int tnc) {
  return std::exchange(at(tnc).link_requests, {});
}

// Gives the outside stack one packet of at most paclen bytes, or 0 if none is due. In transparent
// mode a short packet waits for packet_wait_us of silence: with paclen 128, 40 queued bytes stay
// until then, while 128 go at once. Converse lines are complete when queued and need no wait.
std::size_t Engine::take_packet(int tnc, std::span<std::uint8_t> out, std::uint64_t now_us) {
  TncState& t = at(tnc);
  if (!t.outside || t.link != LinkState::up || t.air_tx.empty()) return 0;
  const std::size_t limit = std::min(out.size(), static_cast<std::size_t>(t.paclen));
  if (t.air_tx.size() < limit && t.mode == TncMode::transparent &&
      now_us < t.air_last_us + packet_wait_us) {
    return 0;  // more of this packet may be on its way
  }
  const std::size_t n = std::min(limit, t.air_tx.size());
  std::copy_n(t.air_tx.begin(), n, out.begin());
  t.air_tx.erase(t.air_tx.begin(), t.air_tx.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

// Tells whether the link is accepted. While connecting, only the station that was called is; while
// down, any caller is. If a link exists already, a repeated report for the same station is
// accepted and one for another is refused.
bool Engine::link_up(int tnc, std::string_view remote_call) {
  TncState& t = at(tnc);
  if (t.link == LinkState::up || t.link == LinkState::disconnecting) {
    return t.remote_call == remote_call;
  }
  const bool ours = t.link == LinkState::connecting;
  if (ours && t.remote_call != remote_call) return false;
  t.link = LinkState::up;
  t.remote_call = std::string(remote_call);
  t.link_busy = false;
  t.disconnect_pending = false;
  // Whatever was queued before this link came up is not meant for the new station.
  t.air_tx.clear();
  if (ours || t.mode == TncMode::command || t.mode == TncMode::converse) {
    emit(t, std::string(connected_message) + t.remote_call + "\r\n");
    t.command_line.clear();
    t.mode = TncMode::converse;
  }
  return true;
}

// Counts only while connecting, so a late answer to a cancelled attempt changes nothing. It prints
// the prompt that execute() held back when the connect was sent out.
void Engine::link_failed(int tnc, std::string_view note) {
  TncState& t = at(tnc);
  if (t.link != LinkState::connecting) return;
  t.link = LinkState::down;
  emit(t, note.empty() ? no_answer_message : note);
  emit(t, disconnected_message);
  if (t.mode == TncMode::command) prompt(t);
}

void Engine::link_down(int tnc, std::string_view note) {
  TncState& t = at(tnc);
  if (t.link == LinkState::connecting) return link_failed(tnc, note);
  if (t.link == LinkState::down) return;
  t.link = LinkState::down;
  t.link_busy = false;
  t.disconnect_pending = false;
  t.air_tx.clear();
  // Done before the mode test, so that a TNC that was transparent also gets the note and the
  // disconnect message, then its prompt.
  const bool was_transparent = leave_transparent_mode(t);
  if (t.mode == TncMode::command || t.mode == TncMode::converse) {
    emit(t, note);
    emit(t, disconnected_message);
  }
  if (was_transparent) prompt(t);
}

// Bytes still count while disconnecting, until the stack reports the link down. The size of out is
// not checked here; the caller has to ask link_can_receive() first.
void Engine::link_data(int tnc, std::span<const std::uint8_t> bytes) {
  TncState& t = at(tnc);
  if (t.link != LinkState::up && t.link != LinkState::disconnecting) return;
  for (const std::uint8_t byte : bytes) receive_from_air(t, byte);
}

bool Engine::link_can_receive(int tnc) const {
  return at(tnc).out.size() < tnc_buffer_;
}

void Engine::set_link_busy(int tnc, bool busy) {
  at(tnc).link_busy = busy;
}

void Engine::link_note(int tnc, std::string_view line) {
  emit(at(tnc), line);
}

}  // namespace tncsim
