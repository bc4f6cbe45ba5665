#pragma once
// Runs pixconv's command line in the test's own process and keeps what it said.

#include <sstream>
#include <string>
#include <vector>

#include "tools/pixconv/pixconv_cli.hpp"

namespace testing_support {

struct PixconvOutcome {
  int code;
  std::string out, err;
};

// args: what follows the program's name.
inline PixconvOutcome RunPixconv(std::vector<std::string> args) {
  args.insert(args.begin(), "pixconv");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  std::ostringstream out, err;
  const int code = pixconv::run_pixconv(static_cast<int>(argv.size()), argv.data(), out, err);
  return {code, out.str(), err.str()};
}

}  // namespace testing_support
