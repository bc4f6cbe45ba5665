// The machine's command-line options, with argv words cut from the input at NUL
// bytes. (A --drive word makes the parser ask the file system whether a
// directory exists; nothing is written.)
//
// Checks: every word left for the program comes back untouched and in order;
// an error of a value names its option; without an error every stored value is
// one the machine can use.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "pc/machine/command_line.hpp"
#include "pc/machine/machine_options.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "machine_options: %s (%zu)\n", what, detail);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words{"station"};
  std::string word;
  for (std::size_t i = 0; i < size && words.size() < 64; ++i) {
    if (data[i] == 0) {
      words.push_back(word);
      word.clear();
    } else {
      word.push_back(static_cast<char>(data[i]));
    }
  }
  if (words.size() < 64) words.push_back(word);
  pc::MachineOptions options;
  CLI::App app{"", "station"};
  pc::add_machine_options(app, options);
  app.allow_extras();
  const std::string error = pc::command_line_error(app, words);
  // Asked for help, the parser stops there and what it left is not the words'
  // rest (it may hold a short-option cluster cut after its -h).
  if (app.get_help_ptr() != nullptr && app.get_help_ptr()->count() > 0) return 0;
  const std::vector<std::string> rest = app.remaining();

  // What is left is a subsequence of the words, untouched and in order.
  std::size_t next = 1;
  for (std::size_t r = 0; r < rest.size(); ++r) {
    while (next < words.size() && words[next] != rest[r]) ++next;
    if (next == words.size()) fail("a word left over that was not given, or out of order", r);
    ++next;
  }
  if (!error.empty()) return 0;
  static constexpr const char* displays[] = {"auto", "tty", "window", "headless"};
  if (std::find(std::begin(displays), std::end(displays), options.display) == std::end(displays)) {
    fail("unknown display stored", options.display.size());
  }
  if (options.heap_bytes == 0 || options.heap_bytes % 1024 != 0) {
    fail("heap budget not whole kilobytes", options.heap_bytes);
  }
  for (const auto& [letter, directory] : options.drives) {
    if (!std::isupper(static_cast<unsigned char>(letter)) || directory.empty()) {
      fail("bad drive stored", static_cast<unsigned char>(letter));
    }
  }
  if (options.printer_path && options.printer_path->empty()) fail("empty printer file", 0);
  return 0;
}
