#pragma once
// The command line of the station's programs, in one style: CLI11's help, and a
// refused word reported as "PROGRAM: message", the usage line and a hint to
// --help, with exit code 2.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace pc {

// Words the usage line shows after "[OPTIONS]", such as " [-1] [-c] [-e]".
void set_usage_tail(CLI::App& app, std::string tail);

// The usage line, "Usage: PROGRAM [OPTIONS]...", without its line end.
std::string usage_line(const CLI::App& app);

// Parses words (the program's name first). --help and --version are written to
// standard output and a refusal to standard error; the result is then the exit
// code, else empty: the program runs.
std::optional<int> parse_command_line(CLI::App& app, const std::vector<std::string>& words);

// Why app refuses words (the program's name first), or an empty text; --help and
// --version count as accepted. Writes nothing.
std::string command_line_error(CLI::App& app, const std::vector<std::string>& words);

}  // namespace pc
