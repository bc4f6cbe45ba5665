#include "kestra/terminal/received_text.hpp"

#include "kestra/terminal/control_chars.hpp"
#include "pc/console/ascii.hpp"
#include "tnc/tnc_commands.hpp"

namespace kestra {

using ascii::Tab;
using pc::ascii::carriage_return;
using pc::ascii::line_feed;

void ReceivedText::ExpandTab() {
  std::string& line = state_.CurrentLine;
  while (line.size() < ReceivedLines::LineCapacity) {
    line += ' ';
    console_.write(' ');
    if (line.size() % 8 == 0) break;
  }
  state_.LineIndex = static_cast<std::uint16_t>(line.size());
}

void ReceivedText::ProcessReceivedByte(std::uint8_t c) {
  if (c == Tab) {
    ExpandTab();
  } else if (c != 0) {
    console_.write(c);
    ++state_.LineIndex;
    state_.CurrentLine.resize(state_.LineIndex - 1u);
    state_.CurrentLine += static_cast<char>(c);
  }
  // A line without carriage return keeps its last 255 characters: the next byte
  // starts it afresh.
  if (state_.LineIndex > ReceivedLines::LineCapacity - 1) state_.LineIndex = 0;

  if (state_.CurrentLine.find(tnc::disconnected) != std::string::npos) {
    console_.write(carriage_return);
    EndLine();
    return;
  }
  if (c == line_feed) {
    state_.LineIndex = 0;
    state_.CurrentLine.clear();
    state_.LastLine.clear();
  }
  if (c == carriage_return) EndLine();
}

void ReceivedText::EndLine() {
  console_.write(line_feed);
  state_.LastLine = state_.CurrentLine;
  state_.LineIndex = 0;
  state_.CurrentLine.clear();
  if (state_.LastLine.starts_with(RequestPrefix)) {
    receiver_->AutoReceive(state_.LastLine);
    state_.LastLine.clear();
  }
}

}  // namespace kestra
