#include "kestra/terminal/received_text.hpp"

#include <utility>

#include "kestra/terminal/control_chars.hpp"
#include "pc/console/ascii.hpp"
#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace kestra {

using ascii::Tab;
using pc::ascii::carriage_return;
using pc::ascii::line_feed;

void ReceivedText::ExpandTab() {
  std::string& line = state_.CurrentLine;
  // At least one blank is added, then more up to a multiple of 8: length 3 grows to 8, length 8 to
  // 16, unless LineCapacity ends it sooner.
  while (line.size() < ReceivedLines::LineCapacity) {
    line += ' ';
    shown_ += ' ';
    if (line.size() % 8 == 0) break;
  }
  state_.LineIndex = static_cast<std::uint16_t>(line.size());
}

void ReceivedText::ProcessReceivedByte(std::uint8_t c) {
  ProcessReceivedRun({&c, 1});
  if (hand_off_pending_) HandOffLine();
}

std::size_t ReceivedText::ProcessReceivedRun(std::span<const std::uint8_t> bytes) {
  std::size_t taken = 0;
  while (taken < bytes.size() && !hand_off_pending_) ProcessOne(bytes[taken++]);
  Flush();
  return taken;
}

void ReceivedText::ProcessOne(std::uint8_t byte) {
  // A YAPP sender's SI: nothing of a text ends in ENQ 01.
  const bool si = yapp_ != nullptr && last_byte_ == 0x05 && byte == 0x01;
  last_byte_ = si ? 0 : byte;
  if (si) {
    hand_off_pending_ = yapp_pending_ = true;
    return;
  }
  const std::optional<std::uint8_t> glyph = air_.Take(byte);
  if (!glyph) return;
  const std::uint8_t c = *glyph;
  if (c == Tab) {
    ExpandTab();
  } else if (c != 0) {
    shown_ += static_cast<char>(c);
    ++state_.LineIndex;
    state_.CurrentLine.resize(state_.LineIndex - 1u);
    state_.CurrentLine += static_cast<char>(c);
  }
  // A line without carriage return keeps its last 255 characters: the next byte
  // starts it afresh. A request cut so is remembered, to be refused at its end.
  if (state_.LineIndex > ReceivedLines::LineCapacity - 1) {
    // (A carriage return in the last place ends the line within them.)
    if (c != carriage_return && overlong_request_.empty() &&
        state_.CurrentLine.starts_with(tnc::transfer::RequestMarker)) {
      overlong_request_ = state_.CurrentLine;
    }
    state_.LineIndex = 0;
  }

  // Looked for after every byte, so the marker can only be new at the line's end
  // (a tab adds blanks, which end no marker).
  if (state_.CurrentLine.ends_with(tnc::disconnected)) {
    shown_ += static_cast<char>(carriage_return);
    EndLine();
    return;
  }
  if (c == line_feed) {
    state_.LineIndex = 0;
    state_.CurrentLine.clear();
    state_.LastLine.clear();
    overlong_request_.clear();
  }
  if (c == carriage_return) EndLine();
}

void ReceivedText::EndLine() {
  shown_ += static_cast<char>(line_feed);
  state_.LastLine = state_.CurrentLine;
  state_.LineIndex = 0;
  state_.CurrentLine.clear();
  if (!overlong_request_.empty()) {
    overlong_pending_ = true;
    hand_off_pending_ = true;
  } else if (state_.LastLine.starts_with(tnc::transfer::RequestMarker)) {
    hand_off_pending_ = true;
  }
}

void ReceivedText::HandOffLine() {
  if (!hand_off_pending_) return;
  hand_off_pending_ = false;
  Flush();
  if (yapp_pending_) {
    yapp_pending_ = false;
    yapp_->YappReceive();
    return;
  }
  if (overlong_pending_) {
    overlong_pending_ = false;
    const std::string held = std::exchange(overlong_request_, {});
    receiver_->RefuseOverlongRequest(held);
  } else {
    receiver_->AutoReceive(state_.LastLine);
  }
  state_.LastLine.clear();
}

void ReceivedText::Flush() {
  if (shown_.empty()) return;
  console_.write(shown_);
  if (watcher_ != nullptr) {
    for (const char c : shown_) watcher_->Shown(static_cast<std::uint8_t>(c));
  }
  shown_.clear();
}

}  // namespace kestra
