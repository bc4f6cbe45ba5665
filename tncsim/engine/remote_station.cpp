/*
 * Acts as an automatic station that stores pictures sent to it and sends one back on request.
 * Bytes from the link enter through receive(), which gives them to the YAPP transfer while that is
 * active and otherwise treats them according to state_: block data, a watch for an abort, or text
 * lines for line_received(). An incoming picture moves the state from idle through receiving and
 * closing back to idle; an outgoing one goes through awaiting_reply, switching and sending.
 * Replies and data gather in output_ until take_output() empties it. Waits and pacing move on only
 * when advance() is called, so it has to be called repeatedly.
 */
#include "tncsim/engine/remote_station.hpp"

#include <cctype>
#include <filesystem>
#include <span>
#include <system_error>

#include "image/whole_file.hpp"
#include "tnc/transfer/received_name.hpp"
#include "tnc/transfer/station_files.hpp"
#include "tnc/transfer/transfer_header.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace tncsim {

namespace {

constexpr std::size_t picture_bytes = 16384;
// 200 lines of 80 bytes, then two more bytes that buffer_offset() places at 8000 and 8001. The
// other 382 bytes of the picture are never sent, and are stored as zero on receipt.
constexpr std::size_t stream_bytes = 16002;
constexpr std::size_t line_capacity = 255;

// Where byte i of the serial form of a picture lives in the picture.
std::size_t buffer_offset(std::size_t i) {
  if (i >= 16000) return 8000 + (i - 16000);
  const std::size_t line = i / 80;
  return (line % 2) * 0x2000 + (line / 2) * 80 + i % 80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes as a one-line text: printable ASCII as it is, a backslash doubled, the
// rest as \xHH, so that what is shown tells the bytes apart.
std::string printable(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    // Unsigned, because a byte above 7Fh in a signed char would give a negative index into digits.
    // A carriage return comes out as \x0D.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      text.push_back(c);
    } else {
      text += "\\x";
      text.push_back(digits[byte >> 4]);
      text.push_back(digits[byte & 0xF]);
    }
  }
  return text;
}

std::string pattern_picture() {
  std::string pix(picture_bytes, '\0');
  for (std::size_t i = 0; i < stream_bytes - 2; ++i) {
    pix[buffer_offset(i)] = static_cast<char>((i / 80) ^ (i % 80) * 3);
  }
  pix[8000] = 1;
  pix[8001] = 1;
  return pix;
}

}  // namespace

// Gives the name asked for by a SEND line in any letter case, own_name for a bare SEND, and
// nothing for any other line. The name may be quoted and may hold \xHH escapes, so SEND "A\x42"
// gives AB.
std::optional<std::string> send_command_name(std::string_view line, std::string_view own_name) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  constexpr std::string_view command = "SEND";
  if (line.size() < command.size()) return std::nullopt;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != command[i]) return std::nullopt;
  }
  std::string_view typed = line.substr(command.size());
  if (typed.empty()) return std::string(own_name);
  // A word that merely begins with the command, such as SENDER, is not a request.
  if (typed.front() != ' ') return std::nullopt;
  while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
  if (typed.size() >= 2 && typed.front() == '"' && typed.back() == '"') {
    typed = typed.substr(1, typed.size() - 2);
  }
  std::string name;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    // An escape needs two hex digits after the x. An incomplete one is not an error: its
    // characters are kept as typed.
    if (typed[i] == '\\' && i + 3 < typed.size() && (typed[i + 1] == 'x' || typed[i + 1] == 'X') &&
        hex_value(typed[i + 2]) >= 0 && hex_value(typed[i + 3]) >= 0) {
      name.push_back(static_cast<char>(hex_value(typed[i + 2]) * 16 + hex_value(typed[i + 3])));
      i += 3;
    } else {
      name.push_back(typed[i]);
    }
  }
  return name;
}

RemoteStation::RemoteStation(StationOptions options)
    : options_(std::move(options)), yapp_(options_.store_dir, options_.yapp, options_.report) {
  // A picture that is too short is replaced whole by the test pattern, not padded; one that is too
  // long is cut. Later code can then index all 16384 bytes without checking.
  if (options_.picture.size() < picture_bytes) options_.picture = pattern_picture();
  options_.picture.resize(picture_bytes);
}

// Drops any transfer in progress but leaves output_ alone. advance() relies on this: it queues the
// last piece of a picture and then calls reset(), so clearing output_ here would lose that piece.
void RemoteStation::reset() {
  yapp_.reset();
  state_ = State::idle;
  line_.clear();
  watch_.clear();
  frames_.clear();
  sent_ = 0;
}

std::string RemoteStation::take_output() {
  std::string out;
  out.swap(output_);
  return out;
}

void RemoteStation::send_line(std::string_view text) {
  output_ += text;
  output_ += '\r';
}

void RemoteStation::send_control(std::string_view text) {
  output_ += tnc::transfer::ControlLineBytes(text);
}

void RemoteStation::receive(std::uint8_t byte, std::uint64_t now_us) {
  if (yapp_.active()) {
    yapp_.receive(byte, now_us / 1000);
    return;
  }
  // The pair 05h 01h opens a YAPP transfer toward this station, and only in the idle state. The
  // 05h has already gone into line_ as text by then, so line_ is cleared.
  const bool si = state_ == State::idle && last_byte_ == 0x05 && byte == 0x01;
  last_byte_ = si ? 0 : byte;
  if (si) {
    line_.clear();
    yapp_.start_receiving(now_us / 1000);
    return;
  }
  if (state_ == State::receiving) {
    if (reader_.Push(byte)) block_received(now_us);
    return;
  }
  if (state_ == State::sending || state_ == State::switching) {
    // The receiver's abort comes raw, in a line of its own.
    watch_.push_back(static_cast<char>(byte));
    if (watch_.find(tnc::transfer::AbortMark) != std::string::npos) {
      reset();
      return;
    }
    // Clearing at each line end, or at 80 bytes, keeps watch_ small however much the other side
    // sends during a transfer.
    if (byte == '\r' || watch_.size() >= 80) watch_.clear();
    return;
  }
  // The line feed of a CR LF pair would otherwise become the first character of the next line and
  // hide its marker or command.
  if (byte == '\n') {
    line_.clear();
    return;
  }
  // Bytes past the capacity are dropped. A carriage return still ends a full line, though it is
  // not stored itself.
  if (line_.size() < line_capacity) line_.push_back(static_cast<char>(byte));
  if (byte == '\r') {
    // Handling the line may call reset(), which clears line_, so a copy is passed on.
    const std::string line = line_;
    line_.clear();
    line_received(line, now_us);
  }
}

void RemoteStation::line_received(const std::string& line, std::uint64_t now_us) {
  if (state_ == State::idle && line.starts_with(tnc::transfer::RequestMarker)) {
    request(line, now_us);
    return;
  }
  if (state_ == State::awaiting_reply && line.starts_with(tnc::transfer::ControlMarker)) {
    // The third character of a control line carries the answer. Any answer other than accept or
    // refuse leaves the station waiting.
    const char role = line.size() > 2 ? line[2] : '?';
    if (options_.report) {
      options_.report(options_.call + ": " + printable(announced_) + " answered " +
                      printable(std::string_view(line).substr(0, line.find('\r'))));
    }
    if (role == tnc::transfer::AcceptChar) {
      // Data does not follow the acceptance at once: advance() holds it back for switch_us.
      state_ = State::switching;
      due_us_ = now_us + switch_us;
    } else if (role == tnc::transfer::RefuseChar) {
      reset();
    }
    return;
  }
  // A new SEND also gives up waiting for an answer that never came.
  if (state_ != State::idle && state_ != State::awaiting_reply) return;
  if (const std::optional<std::string> wanted = yget_command_name(line)) {
    if (!yapp_.start_sending(*wanted, now_us / 1000)) {
      send_line(tnc::transfer::ForOurTnc(*wanted) + " is not here");
    }
    return;
  }
  const std::optional<std::string> name = send_command_name(line, options_.picture_name);
  if (name) {
    frames_.clear();
    // The whole picture is framed now, the last block taking whatever remains, but only the header
    // goes out until the other side accepts. The same picture is sent whatever name was asked for;
    // the name only changes the header.
    for (std::size_t at = 0; at < stream_bytes; at += tnc::transfer::TransferHeader::BlockData) {
      tnc::transfer::BlockBuffer block;
      const std::size_t n = std::min(tnc::transfer::TransferHeader::BlockData, stream_bytes - at);
      for (std::size_t i = at; i < at + n; ++i) {
        block.Append(static_cast<std::uint8_t>(options_.picture[buffer_offset(i)]));
      }
      frames_ += tnc::transfer::FrameBlock(block);
    }
    sent_ = 0;
    announced_ = *name;
    output_ += tnc::transfer::PictureHeader(announced_).Bytes();
    state_ = State::awaiting_reply;
  }
}

// Checks run in a fixed order: header, name, existing file, block count. The first that fails
// sends its reply and returns with the state still idle, so the sender can try again with a new
// request.
void RemoteStation::request(const std::string& line, std::uint64_t now_us) {
  const tnc::transfer::HeaderParse parse = tnc::transfer::ParseTransferHeader(line);
  if (!parse.refusal.empty()) {
    send_control(parse.refusal);
    return;
  }
  // The names a receiving kestra stores, by the same rules.
  const std::optional<std::string> storable = tnc::transfer::StorableName(parse.header.name);
  const std::string_view plain = tnc::transfer::PlainNamePart(parse.header.name);
  // Tested before the general bad-name reply, so that one of the station's own files is reported
  // as existing.
  if (!storable && tnc::transfer::IsStationFile(plain)) {
    send_control(tnc::transfer::ExistsReply);
    send_line(std::string(tnc::transfer::DuplicateFollowUp) + tnc::transfer::ForOurTnc(plain));
    return;
  }
  if (!storable) {
    send_control(tnc::transfer::BadNameReply);
    return;
  }
  const std::string& name = *storable;
  const std::filesystem::path dir = options_.store_dir.empty() ? "." : options_.store_dir;
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as taken.
  // The error code keeps a failed lookup from throwing.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir / name, error))) {
    send_control(tnc::transfer::ExistsReply);
    send_line(std::string(tnc::transfer::DuplicateFollowUp) + name);
    return;
  }
  const auto count = tnc::transfer::ParseBlockCount(parse.header.block_count_text);
  if (!count) {
    send_control(tnc::transfer::InvalidCountReply);
    send_line(std::string(tnc::transfer::InvalidCountFollowUp) +
              tnc::transfer::ForOurTnc(parse.header.block_count_text));
    return;
  }
  name_ = name;
  blocks_expected_ = *count;
  blocks_ = 0;
  stream_.clear();
  aborted_ = false;
  reader_.Begin(
      tnc::transfer::BlockPlan::For(tnc::transfer::ParseSize(parse.header.size_text), *count));
  send_control(tnc::transfer::AcceptReply);
  state_ = State::receiving;
  // With no blocks to come, block_received() would never run to end the transfer.
  if (blocks_expected_ == 0) finish_receiving(false, now_us);
}

void RemoteStation::block_received(std::uint64_t now_us) {
  const tnc::transfer::BlockBuffer& block = reader_.Block();
  if (block.HoldsAbort()) {
    finish_receiving(true, now_us);
    return;
  }
  for (const std::uint8_t byte : block.Bytes()) {
    // Surplus bytes are dropped while their blocks still count, so the transfer ends on time and
    // store() never gets an index beyond 16001.
    if (stream_.size() < stream_bytes) stream_.push_back(static_cast<char>(byte));
  }
  if (++blocks_ >= blocks_expected_) finish_receiving(false, now_us);
}

void RemoteStation::finish_receiving(bool aborted, std::uint64_t now_us) {
  // An aborted transfer never reaches store(). A failed write is treated as an abort, so the
  // sender gets the same closing lines for both.
  aborted_ = aborted || !store();
  state_ = State::closing;
  due_us_ = now_us + closing_us;
}

bool RemoteStation::store() {
  std::string pix(picture_bytes, '\0');
  // A stream shorter than 16002 bytes is accepted; the places it does not reach stay zero.
  for (std::size_t i = 0; i < stream_.size(); ++i) pix[buffer_offset(i)] = stream_[i];
  const std::filesystem::path dir = options_.store_dir.empty() ? "." : options_.store_dir;
  // Written aside and linked into place in one step, as kestra's receiver does:
  // never through a link, never over a file that appeared meanwhile.
  if (image::write_new_file_whole(
          (dir / name_).string(),
          std::span(reinterpret_cast<const std::uint8_t*>(pix.data()), pix.size())) != 0)
    return false;
  return true;
}

// air_queued is what still waits to go on the air. It holds back picture and YAPP data, but not
// the closing lines, which depend on time alone.
void RemoteStation::advance(std::uint64_t now_us, std::size_t air_queued) {
  yapp_.advance(now_us / 1000);
  // Data goes out a little ahead of the air, as the picture's does.
  if (air_queued < air_ahead) output_ += yapp_.take_output();
  switch (state_) {
    case State::closing:
      if (now_us < due_us_) return;
      if (aborted_) {
        send_line(tnc::transfer::AbortClosing);
        send_line(tnc::transfer::RemovedClosing);
      } else {
        send_line(name_ + std::string(tnc::transfer::StoredClosing));
        send_line(tnc::transfer::ThanksClosing);
      }
      state_ = State::idle;
      return;
    case State::switching:
      if (now_us >= due_us_) state_ = State::sending;
      return;
    case State::sending: {
      // A piece is added only when the queue is below air_ahead, and is at most air_ahead long, so
      // picture data never takes the queue to twice that amount.
      if (air_queued >= air_ahead) return;
      const std::size_t n = std::min(air_ahead, frames_.size() - sent_);
      output_.append(frames_, sent_, n);
      sent_ += n;
      if (sent_ >= frames_.size()) reset();
      return;
    }
    // The other states have no timer here. An announced picture waits until it is answered,
    // replaced by a new SEND or reset.
    default:
      return;
  }
}

}  // namespace tncsim
