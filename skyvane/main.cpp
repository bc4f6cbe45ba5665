// skyvane: wires the machine, its front-end and the viewer together.
// Plain stdio, not iostreams: their start-up alone maps half a megabyte more.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "pc/clock/clock.hpp"
#include "pc/display/make_display.hpp"
#include "pc/machine/machine.hpp"
#include "pc/machine/machine_options.hpp"
#include "pc/machine/startup_checks.hpp"
#include "pc/posix/last_resort.hpp"
#include "pc/posix/quit_signal.hpp"
#include "skyvane/skyvane.hpp"
#include "tncsim/line/sim_line.hpp"

namespace {

constexpr const char* usage =
    "Usage: skyvane [machine options] [-1] [-c] [-e]\n"
    "A WEFAX viewer for a TNC on COM1 (9600 baud, 8 data bits, no parity, 1 stop bit).\n"
    "\n"
    "Viewer options (also written with '/'; the leftmost of -c and -e decides):\n"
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
    "real TNC does; on the air it has the echo station N0CALL-2, which sends back\n"
    "every line (the TNC command STATIONS lists it).\n"
    "\n";

}  // namespace

int main(int argc, char** argv) {
  pc::install_last_resort("skyvane");
  pc::ParsedMachineOptions parsed = pc::parse_machine_options(argc, argv);
  // Help wins over a bad option, as in kestra.
  if (parsed.help) {
    std::printf("%s%s\n%s", usage, pc::machine_options_help().c_str(), pc::display_help().c_str());
    return 0;
  }
  if (parsed.version) {
    std::printf("skyvane %s\n", STATION_VERSION);
    return 0;
  }
  // The viewer's own options are single letters after '-' or '/', and it passes
  // over any other letter; a long word that is no machine option is a mistake.
  for (std::size_t i = 1; i < parsed.rest.size() && parsed.rest[i] != "--"; ++i) {
    if (parsed.rest[i].starts_with("--") && parsed.error.empty()) {
      parsed.error = "unknown option '" + parsed.rest[i] + "'";
    }
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr,
                 "skyvane: %s\nUsage: skyvane [machine options] [-1] [-c] [-e]\n"
                 "Try 'skyvane --help'.\n",
                 parsed.error.c_str());
    return 2;
  }
  if (const std::string problem = pc::check_printer(parsed.options); !problem.empty()) {
    std::fprintf(stderr, "skyvane: %s\n", problem.c_str());
  }
  try {
    pc::DisplayResult front_end = pc::make_display(parsed.options.display, "skyvane");
    if (!front_end.error.empty()) {
      std::fprintf(stderr, "skyvane: %s\n", front_end.error.c_str());
      return 2;
    }
    // The break key cannot stop the viewer: in a terminal front-end Ctrl-C is a
    // key like any other, and an interrupt from the terminal that started a
    // window is ignored too, so the port is always put back through Esc.
    std::signal(SIGINT, SIG_IGN);
    pc::RealClock clock;
    parsed.options.sim_line = tncsim::make_echoing_sim_line;
    pc::Machine machine(parsed.options, clock, std::move(front_end.display));
    const pc::quit_signal::Armed quit_on_signal(machine.waker.fd());
    skyvane::Skyvane viewer(machine, parsed.rest);
    return viewer.Run();
  } catch (const std::exception&) {
    // Unwinding has put the port back and given the terminal back.
    std::fprintf(stderr, "%s\n",
                 pc::internal_error_text("skyvane", std::current_exception()).c_str());
    return 1;
  }
}
