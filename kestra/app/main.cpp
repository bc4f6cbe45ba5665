// kestra: the packet-radio terminal and picture station. Wires the machine to a
// front-end and runs the program object.

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "kestra/app/kestra.hpp"
#include "kestra/app/kestra_options.hpp"
#include "kestra/app/settings_file.hpp"
#include "pc/clock/clock.hpp"
#include "pc/display/make_display.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_options.hpp"
#include "pc/machine/startup_checks.hpp"
#include "pc/posix/last_resort.hpp"
#include "pc/posix/quit_signal.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

constexpr const char* usage_line = "Usage: kestra [options]\n";

// An option error: the reason, the usage line and exit code 2.
int RefuseOptions(const std::string& reason) {
  std::fprintf(stderr, "kestra: %s\n%sTry 'kestra --help'.\n", reason.c_str(), usage_line);
  return 2;
}

void PrintUsage(std::FILE* stream) {
  std::fprintf(stream,
               "%s"
               "The terminal and picture station for a TNC on a serial port. The TNC is\n"
               "on the COM port and line settings of KESTRA.CNF in the current directory,\n"
               "or without one on COM3 at 4800 baud, 8 data bits, no parity, 1 stop bit;\n"
               "a COM port given no device is the built-in simulated TNC: command echo off\n"
               "(ECHO ON switches it on), and on the air the echo station N0CALL-2, which\n"
               "sends back every line (the TNC command STATIONS lists it). In the program,\n"
               "Alt-H lists the keys and Alt-Q ends it.\n\n"
               "%s\n%s\n%s",
               usage_line, pc::machine_options_help().c_str(), kestra::KestraOptionsHelp().c_str(),
               pc::display_help().c_str());
}

// The machine's and kestra's options of one word: why they would refuse it, or "".
std::string CheckOptionWord(const std::string& word) {
  std::string program = "kestra";
  std::vector<char*> words{program.data(), const_cast<char*>(word.c_str())};
  const pc::ParsedMachineOptions parsed = pc::parse_machine_options(2, words.data());
  if (!parsed.error.empty()) return parsed.error;
  kestra::KestraOptions options;
  return kestra::TakeKestraOptions(parsed.rest, options);
}

}  // namespace

int main(int argc, char** argv) {
  pc::install_last_resort("kestra");
  // The settings file's lines come first, so the command line's words win.
  const kestra::Settings settings = kestra::ReadSettings(kestra::SettingsPath(), CheckOptionWord);
  std::vector<std::string> words{settings.words};
  words.insert(words.begin(), argv[0]);
  words.insert(words.end(), argv + 1, argv + argc);
  std::vector<char*> word_pointers;
  for (std::string& word : words) word_pointers.push_back(word.data());
  pc::ParsedMachineOptions parsed =
      pc::parse_machine_options(static_cast<int>(word_pointers.size()), word_pointers.data());
  if (parsed.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("kestra %s\n", STATION_VERSION);
    return 0;
  }
  if (!parsed.error.empty()) return RefuseOptions(parsed.error);
  kestra::KestraOptions options;
  if (const std::string error = kestra::TakeKestraOptions(parsed.rest, options); !error.empty()) {
    return RefuseOptions(error);
  }
  // A problem of the settings file does not keep the station from starting.
  if (!isatty(STDERR_FILENO)) {
    for (const std::string& problem : settings.problems) {
      std::fprintf(stderr, "kestra: %s\n", problem.c_str());
    }
  }

  // What can fail at start-up is found before the front-end takes the terminal.
  if (const std::string shortfall = kestra::Kestra::StartUpHeapShortfall(parsed.options.heap_bytes);
      !shortfall.empty()) {
    std::fprintf(stderr, "%s\n", shortfall.c_str());
    return 1;
  }
  if (const std::string problem = pc::check_printer(parsed.options); !problem.empty()) {
    std::fprintf(stderr, "kestra: %s\n", problem.c_str());
  }

  std::string report;
  int code = 0;
  // Caught here so that the stack unwinds: the port, the line and the front-end
  // are put back by their destructors on this way out too.
  try {
    pc::DisplayResult display = pc::make_display(parsed.options.display, "kestra");
    if (!display.error.empty()) {
      std::fprintf(stderr, "kestra: %s\n", display.error.c_str());
      return 2;
    }
    pc::RealClock clock;
    parsed.options.sim_line = tncsim::make_sim_line;
    pc::Machine machine(parsed.options, clock, std::move(display.display));
    const pc::quit_signal::Armed quit_on_signal(machine.waker.fd());
    kestra::Kestra program(machine);
    program.SetAirCharset(options.air_charset);
    if (display.kind == "tty") {
      // A terminal keeps some PC keys for itself; the prefix key reaches them.
      program.AddStartupNote(
          " In a terminal: Ctrl-] then 1..0 for F1..F10, Ctrl-] a then a key for Alt");
      program.AddStartupNote(
          " (Ctrl-] a 1: Alt-F1, Ctrl-] a q: Alt-Q); kestra --help lists all the keys.");
    }
    for (const std::string& problem : settings.problems) program.AddStartupNote(" " + problem);
    if (!options.log_path.empty()) {
      std::string error;
      if (!program.Record().Log().Open(options.log_path, options.log_time, error)) {
        program.AddStartupNote(" No session log: " + error);
      }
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
