#include "kestra/terminal/mode_control.hpp"

#include "tnc/tnc_commands.hpp"
#include "tnc/transfer/transfer_texts.hpp"

namespace kestra {

void ModeControl::WatchKeyboard() {
  if (console_.key_pressed()) keyboard_.OperatorInterrupt();
}

bool ModeControl::EndIfLineGone(bool found, std::uint32_t losses) {
  if (found || !com_.LostSince(losses)) return false;
  keyboard_.StopWaiting();
  return true;
}

void ModeControl::SendLine(std::string_view text) {
  for (const char c : text) keyboard_.SendWaitingCts(static_cast<std::uint8_t>(c));
}

void ModeControl::WaitForPrompt() {
  WaitForPromptSince(com_.LineLosses());
}

void ModeControl::WaitForPromptSince(std::uint32_t losses) {
  std::string line;
  for (;;) {
    bool found = false;
    if (com_.CharAvailable()) {
      const std::uint8_t c = com_.GetChar();
      if (line.size() > PromptLineClearAbove) line.clear();
      line.push_back(static_cast<char>(c));
      // The prompt must arrive within one line; the line feed after a carriage
      // return stays and does no harm.
      if (c == tnc::carriage_return) line.clear();
      found = true;
    }
    WatchKeyboard();
    if (EndIfLineGone(found, losses)) return;
    if (line.find(tnc::prompt) != std::string::npos || !keyboard_.OperatorContinue()) return;
    idle_.poll(found);
  }
}

void ModeControl::EnterTransparentMode(bool keep_received) {
  const std::uint32_t losses = com_.LineLosses();
  keyboard_.KeepWaiting();
  keyboard_.SendWaitingCts(tnc::command_char);
  keyboard_.SendWaitingCts(tnc::carriage_return);
  clock_.WaitTicks(SettleTicks);
  WaitForPromptSince(losses);
  // Sent also after an answer of N: the caller decides from OperatorContinue.
  SendLine(tnc::trans_line);
  clock_.WaitTicks(SettleTicks);
  // The TNC's echo and prompt are not for the caller.
  if (!keep_received) com_.FlushReceive();
}

void ModeControl::ReturnToConverseMode() {
  const std::uint32_t losses = com_.LineLosses();
  keyboard_.KeepWaiting();
  // A lost port has no TNC behind it to steer: its pauses would only keep the
  // operator waiting.
  if (!com_.IsOpen()) return;
  // Nothing may reach the TNC in the escape's guard time.
  clock_.WaitTicks(DrainTicks);
  clock_.WaitTicks(tnc::escape_silence_ticks - DrainTicks);
  for (int i = 0; i < tnc::escape_count; ++i) {
    if (i > 0) clock_.WaitTicks(tnc::escape_gap_ticks);
    keyboard_.SendWaitingCts(tnc::command_char);
  }
  WaitForPromptSince(losses);
  // Lost on the way: the escape went nowhere, and the TNC is not where CONV is for.
  if (com_.LostSince(losses)) return;
  clock_.WaitTicks(PromptToConvTicks);
  SendLine(tnc::conv_line);
  clock_.WaitTicks(AfterConvTicks);
}

std::string ModeControl::WaitForControlLine() {
  const std::uint32_t losses = com_.LineLosses();
  std::string line;
  bool done = false;
  for (;;) {
    bool found = false;
    if (com_.CharAvailable()) {
      const std::uint8_t c = com_.GetChar();
      if (line.size() < ControlLineCapacity) line.push_back(static_cast<char>(c));
      // As in the converse loop a line feed starts the line afresh, so a TNC that
      // ends lines with CR LF does not hide the marker behind the LF.
      if (c == tnc::line_feed) line.clear();
      if (c == tnc::carriage_return) {
        if (line.starts_with(tnc::transfer::ControlMarker)) {
          done = true;
        } else {
          line.clear();  // another station's ordinary text
        }
      }
      found = true;
    }
    WatchKeyboard();
    if (!done && EndIfLineGone(found, losses)) return line;
    if (done || !keyboard_.OperatorContinue()) return line;
    idle_.poll(found);
  }
}

}  // namespace kestra
