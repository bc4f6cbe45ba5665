// kestra: the packet-radio terminal and picture station. Wires the machine to a
// front-end and runs the program object.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/result.hpp"
#include "kestra/app/kestra.hpp"
#include "kestra/app/kestra_options.hpp"
#include "kestra/app/settings_file.hpp"
#include "kestra/app/station_directory.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/make_display.hpp"
#include "pc/machine/command_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/startup_checks.hpp"
#include "pc/posix/last_resort.hpp"
#include "pc/posix/quit_signal.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

// The machine's and kestra's options of one word: why they would refuse it, or "".
std::string CheckOptionWord(const std::string& word) {
  kestra::KestraCommandLine scratch;
  const auto app = kestra::MakeKestraCommandLine(scratch);
  return pc::command_line_error(*app, {"kestra", word});
}

}  // namespace

int main(int argc, char** argv) {
  pc::install_last_resort("kestra");
  // The settings file's lines come first, so the command line's words win.
  const kestra::Settings settings = kestra::ReadSettings(kestra::SettingsPath(), CheckOptionWord);
  std::vector<std::string> words{settings.words};
  words.insert(words.begin(), argv[0]);
  words.insert(words.end(), argv + 1, argv + argc);
  kestra::KestraCommandLine command_line;
  const auto app = kestra::MakeKestraCommandLine(command_line);
  if (const auto exit_code = pc::parse_command_line(*app, words)) return *exit_code;
  pc::MachineOptions& machine_options = command_line.machine;
  const kestra::KestraOptions& options = command_line.session;
  // First of all, so that KESTRA.CNF and every relative name are taken there.
  // A directory that cannot be had leaves the station where it started, saying so.
  std::vector<std::string> problems{settings.problems};
  if (!options.station_dir.empty()) {
    if (const auto entered = kestra::EnterStationDirectory(options.station_dir); !entered) {
      problems.push_back(entered.error());
    }
  }
  // A problem of the settings file does not keep the station from starting.
  if (!isatty(STDERR_FILENO)) {
    for (const std::string& problem : problems)
      std::fprintf(stderr, "kestra: %s\n", problem.c_str());
  }

  // What can fail at start-up is found before the front-end takes the terminal.
  if (const auto heap = kestra::Kestra::StartUpHeapShortfall(machine_options.heap_bytes); !heap) {
    std::fprintf(stderr, "%s\n", heap.error().c_str());
    return 1;
  }
  if (const auto printer = pc::check_printer(machine_options); !printer) {
    std::fprintf(stderr, "kestra: %s\n", printer.error().c_str());
  }

  std::string report;
  int code = 0;
  // Caught here so that the stack unwinds: the port, the line and the front-end
  // are put back by their destructors on this way out too.
  try {
    auto chosen = pc::make_display(machine_options.display, "kestra");
    if (!chosen) {
      std::fprintf(stderr, "kestra: %s\n", chosen.error().c_str());
      return 1;
    }
    pc::ChosenDisplay& display = *chosen;
    pc::RealClock clock;
    machine_options.sim_line = tncsim::make_sim_line;
    pc::Machine machine(machine_options, clock, std::move(display.display));
    const pc::quit_signal::Armed quit_on_signal(machine.waker.notify_fd());
    kestra::Kestra program(machine);
    program.SetAirCharset(options.air_charset);
    program.Yapp().Timeouts.packet_ms = static_cast<std::uint64_t>(options.yapp_timeout_s) * 1000;
    if (display.kind == "tty") {
      // A terminal keeps some PC keys for itself; the prefix key reaches them.
      program.AddStartupNote(
          " In a terminal: Ctrl-] then 1..0 for F1..F10, Ctrl-] a then a key for Alt");
      program.AddStartupNote(
          " (Ctrl-] a 1: Alt-F1, Ctrl-] a q: Alt-Q); kestra --help lists all the keys.");
    }
    for (const std::string& problem : problems) program.AddStartupNote(" " + problem);
    if (!options.log_path.empty()) {
      const base::Status opened = program.Record().Log().Open(options.log_path, options.log_time);
      if (!opened) program.AddStartupNote(" No session log: " + opened.error());
    }
    code = program.Run();
    report = program.ExitReport();
  } catch (const std::exception&) {
    report = pc::internal_error_text("kestra", std::current_exception());
    code = 1;
  }
  // The front-end has given the terminal back by now, so the report stays readable.
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  return code;
}
