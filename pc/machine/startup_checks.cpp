#include "pc/machine/startup_checks.hpp"

namespace pc {

base::Status check_printer(MachineOptions& options) {
  if (!options.printer_path || options.printer_path->empty()) return {};
  // Opened as the machine will open it: appending, created when missing.
  const Printer printer(*options.printer_path);
  if (printer.attached()) return {};
  options.printer_path.reset();
  return base::fail("--printer " + printer.error() + "; going on without a printer");
}

}  // namespace pc
