/*
 * Sends command lines to the TNC and reads its answers byte by byte through ViewerPort, with
 * PollPacer timing the polls that find nothing. Each wait starts with a fresh poll_budget_ and
 * consumes what it reads, so those bytes are gone for the next wait.
 */
#include "skyvane/tnc_dialogue.hpp"

#include "tnc/tnc_commands.hpp"

namespace skyvane {

void TncDialogue::SendCommandLine(std::string_view text) {
  for (const char c : text) port_.PortPutChar(static_cast<std::uint8_t>(c));
  port_.PortPutChar(tnc::carriage_return);
}

bool TncDialogue::WaitForText(std::string_view pattern) {
  // The loop reads pattern[0] on the first byte, so an empty text is settled here.
  if (pattern.empty()) return true;
  std::size_t matched = 0;
  int budget = poll_budget_;
  pacer_.Start();
  while (budget != 0) {
    if (port_.PortCharReady()) {
      const std::uint8_t byte = port_.PortGetChar();
      if (FoldCase(byte) == FoldCase(static_cast<std::uint8_t>(pattern[matched]))) {
        if (++matched == pattern.size()) return true;
      } else {
        // A matching byte costs no budget, a breaking one costs 1. Waiting for "ab", the input
        // "aab" fails: the second a resets matched to 0 and is dropped, and b then does not match
        // a.
        matched = 0;
        --budget;
      }
    } else {
      --budget;
      pacer_.EmptyPoll([this] { return port_.PortCharReady(); });
    }
  }
  return false;
}

TncDialogue::Echo TncDialogue::WaitForEcho(std::string_view echo, int byte_limit,
                                           PromptEnds prompt_ends) {
  std::size_t matched = 0;
  std::size_t prompt_matched = 0;
  bool replied = false;
  int taken = 0;
  int budget = poll_budget_;
  pacer_.Start();
  while (budget != 0) {
    if (!port_.PortCharReady()) {
      --budget;
      pacer_.EmptyPoll([this] { return port_.PortCharReady(); });
      continue;
    }
    // Tested before taking: with a limit of 512, an echo completed by byte 512 still counts, and
    // byte 513 stays unread.
    if (taken == byte_limit) return Echo::unechoed;
    ++taken;
    const std::uint8_t byte = port_.PortGetChar();
    if (FoldCase(byte) == FoldCase(static_cast<std::uint8_t>(echo[matched]))) {
      if (++matched == echo.size()) return Echo::echoed;
    } else {
      matched = 0;
      --budget;
    }
    if (FoldCase(byte) == FoldCase(static_cast<std::uint8_t>(tnc::prompt[prompt_matched]))) {
      if (++prompt_matched == tnc::prompt.size()) {
        if (replied && prompt_ends == PromptEnds::yes) return Echo::unechoed;
        prompt_matched = 0;
      }
    } else {
      prompt_matched = 0;
      // Bytes that fit the prompt so far are not yet a reply; line ends never are.
      if (byte != tnc::carriage_return && byte != tnc::line_feed) replied = true;
    }
  }
  return Echo::silent;
}

std::string TncDialogue::ReadReplyLine() {
  std::string reply;
  int budget = poll_budget_;
  pacer_.Start();
  while (budget != 0) {
    --budget;
    if (!port_.PortCharReady()) {
      pacer_.EmptyPoll([this] { return port_.PortCharReady(); });
      continue;
    }
    const std::uint8_t byte = port_.PortGetChar();
    if (byte == tnc::carriage_return) break;
    // Bytes past the capacity are dropped but still consumed.
    if (reply.size() < ReplyCapacity) reply.push_back(static_cast<char>(byte));
  }
  return reply;
}

}  // namespace skyvane
