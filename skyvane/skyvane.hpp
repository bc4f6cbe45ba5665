#pragma once
// The WEFAX viewer: start-up screens and options, a command-mode terminal for the
// TNC on COM1, and F1's dialogue that puts the TNC into WEFAX mode, runs the
// painter and puts the TNC back.

#include <string>
#include <string_view>
#include <vector>

#include "skyvane/poll_pacer.hpp"
#include "skyvane/tnc_dialogue.hpp"
#include "skyvane/viewer_bios.hpp"
#include "skyvane/viewer_options.hpp"
#include "skyvane/viewer_port.hpp"

namespace pc {
class Machine;
}

namespace skyvane {

class Skyvane {
 public:
  // Bytes after a command without its echo that show the TNC answers unechoed
  // (its WEFAX stream, say): an echoing TNC sends the echo first.
  static constexpr int NoEchoAfterBytes = 512;

  // words: the program's name, then its arguments. opener: how COM ports are
  // opened; empty means the machine's own backends.
  Skyvane(pc::Machine& machine, std::vector<std::string> words, LineOpener opener = {});

  // Runs until Esc (or a program exit from anywhere); returns the exit code.
  int Run();

  const ViewerOptions& Options() const { return options_; }
  const ViewerPort& Port() const { return port_; }
  const std::string& SavedMaxUsers() const { return saved_max_users_; }

 private:
  void StartUp();
  [[noreturn]] void TerminalLoop();
  void WefaxDialogue();
  PainterKind ProbeAdapter();
  void ReportLostLine();
  void WriteError(std::string_view text);
  void WriteOutput(std::string_view text);

  pc::Machine& machine_;
  std::vector<std::string> words_;
  PollPacer pacer_;
  ViewerBios bios_;
  ViewerPort port_;
  TncDialogue dialogue_;
  ViewerOptions options_;
  std::string saved_max_users_;  // SavedMaxUsers
};

}  // namespace skyvane
