#pragma once
// kestra's command line: the machine's options and kestra's own (the session
// log, the character set on the air).

#include <memory>
#include <string>

#include "kestra/terminal/air_charset.hpp"
#include "pc/machine/machine.hpp"

namespace CLI {
class App;
}

namespace kestra {

struct KestraOptions {
  std::string log_path;  // empty: no session log
  bool log_time = false;
  AirCharset air_charset = AirCharset::cp437;
  std::string station_dir;  // empty: the current directory
  // A YAPP transfer whose other end sends nothing for this long is cancelled.
  int yapp_timeout_s = 120;
};

struct KestraCommandLine {
  pc::MachineOptions machine;
  KestraOptions session;
};

// The command line, its help and --version, parsing into `into`, which must
// outlive it: --log FILE, --log-time[=yes|no], --air-charset NAME,
// --station-dir DIR, --yapp-timeout SECONDS and the machine's options, each also
// as --option=value.
std::unique_ptr<CLI::App> MakeKestraCommandLine(KestraCommandLine& into);

}  // namespace kestra
