#pragma once
// The viewer's command exchange with the TNC: command lines out, expected texts
// and reply lines in, each wait bounded by a budget of polls.

#include <cstdint>
#include <string>
#include <string_view>

#include "skyvane/poll_pacer.hpp"
#include "skyvane/viewer_port.hpp"

namespace skyvane {

class TncDialogue {
 public:
  // Polls a wait may spend without a matching byte; each empty poll lasts a
  // PollPacer slice, so silence ends a wait after about three seconds.
  static constexpr int PollBudget = 30000;
  static constexpr std::size_t ReplyCapacity = 29;

  // poll_budget other than PollBudget is for the fuzzer, whose every input would
  // otherwise spend the full budget on each wait that fails.
  TncDialogue(ViewerPort& port, PollPacer& pacer, int poll_budget = PollBudget)
      : port_(port), pacer_(pacer), poll_budget_(poll_budget) {}

  // The text, then a carriage return.
  void SendCommandLine(std::string_view text);
  // Consumes received bytes until the text has arrived (letter case aside), or
  // the budget is spent. A byte that breaks a partial match is not tried again
  // as the start of the text.
  [[nodiscard]] bool WaitForText(std::string_view pattern);
  enum class Echo { echoed, unechoed, silent };
  enum class PromptEnds { no, yes };
  // As WaitForText for the echo of a command, but a TNC that answers without
  // echoing is told in a moment instead of after the budget: byte_limit bytes
  // without the echo (its WEFAX stream, say) are unechoed, and so, with
  // PromptEnds::yes, is its prompt after a reply. That is only for a first
  // command, when no earlier reply can still be on its way; a prompt before any
  // reply (a Return typed just before) does not count. silent: the budget ran
  // out first.
  Echo WaitForEcho(std::string_view echo, int byte_limit, PromptEnds prompt_ends);
  // The bytes up to a carriage return (consumed, not stored), at most 29 of them
  // kept. Gives up with what it has when the budget is spent: every byte and
  // every empty poll cost one, so neither a silent TNC nor an endless line can hang it.
  std::string ReadReplyLine();

 private:
  ViewerPort& port_;
  PollPacer& pacer_;
  int poll_budget_;
};

// Only A-Z change; every other byte compares as it is.
constexpr std::uint8_t FoldCase(std::uint8_t byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<std::uint8_t>(byte + ('a' - 'A')) : byte;
}

}  // namespace skyvane
