// skyvane: wires the machine, its front-end and the viewer together.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/clock/clock.hpp"
#include "pc/display/make_display.hpp"
#include "pc/machine/command_line.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_options.hpp"
#include "pc/machine/startup_checks.hpp"
#include "pc/posix/last_resort.hpp"
#include "pc/posix/quit_signal.hpp"
#include "skyvane/skyvane.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

constexpr const char* description =
    "A WEFAX viewer for a TNC on COM1 (9600 baud, 8 data bits, no parity, 1 stop bit).";

constexpr const char* viewer_help =
    "\nViewer options (also written with '/'; only the letter after '-' or '/' counts,\n"
    "other letters are passed over; the leftmost of -c and -e decides):\n"
    "  -1   single port TNC: leave the TNC's MAXUSERS setting alone\n"
    "  -c   paint on the CGA screen (640 x 200)\n"
    "  -e   paint on the EGA screen (640 x 350)\n"
    "\n"
    "Keys: F1 switches between the TNC's command mode and WEFAX mode; in WEFAX mode\n"
    "1-6 choose the scans per line, Left and Right slide the picture by 8 pixels,\n"
    "Home starts again at the top, F2 saves the picture as WEFAXnnn.PNG; Esc in\n"
    "command mode ends the program.\n"
    "\n"
    "A COM port given no device is the built-in simulated TNC, echoing commands as a\n"
    "real TNC does; on the air it has the echo station ECHO, which sends back every\n"
    "line (the TNC command STATIONS lists it; tncsim's TNCs are N0CALL-1, -2, ...).\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  pc::install_last_resort("skyvane");
  pc::MachineOptions machine_options;
  CLI::App app{description, "skyvane"};
  app.set_version_flag("--version", std::string("skyvane ") + STATION_VERSION);
  app.footer(viewer_help + pc::display_help());
  pc::set_usage_tail(app, " [-1] [-c] [-e]");
  pc::add_machine_options(app, machine_options);
  // The viewer's own options are single letters after '-' or '/', and it passes
  // over any other letter; a long word that is no option is a mistake.
  app.allow_extras();
  app.callback([&app] {
    for (const std::string& word : app.remaining()) {
      if (word == "--") break;
      if (word.starts_with("--")) throw CLI::ExtrasError({word});
    }
  });
  std::vector<std::string> words(argv, argv + argc);
  if (words.empty()) words.emplace_back("skyvane");
  if (const auto exit_code = pc::parse_command_line(app, words)) return *exit_code;
  std::vector<std::string> viewer_words = app.remaining();
  viewer_words.insert(viewer_words.begin(), words.front());
  if (const auto printer = pc::check_printer(machine_options); !printer) {
    std::fprintf(stderr, "skyvane: %s\n", printer.error().c_str());
  }
  try {
    auto chosen = pc::make_display(machine_options.display, "skyvane");
    if (!chosen) {
      std::fprintf(stderr, "skyvane: %s\n", chosen.error().c_str());
      return 1;
    }
    pc::ChosenDisplay& front_end = *chosen;
    // The break key cannot stop the viewer: in a terminal front-end Ctrl-C is a
    // key like any other, and an interrupt from the terminal that started a
    // window is ignored too, so the port is always put back through Esc.
    std::signal(SIGINT, SIG_IGN);
    pc::RealClock clock;
    machine_options.sim_line = tncsim::make_echoing_sim_line;
    pc::Machine machine(machine_options, clock, std::move(front_end.display));
    const pc::quit_signal::Armed quit_on_signal(machine.waker.notify_fd());
    skyvane::Skyvane viewer(machine, std::move(viewer_words));
    return viewer.Run();
  } catch (const std::exception&) {
    // Unwinding has put the port back and given the terminal back.
    std::fprintf(stderr, "%s\n",
                 pc::internal_error_text("skyvane", std::current_exception()).c_str());
    return 1;
  }
}
