// The machine's command-line options, with argv words cut from the input at NUL
// bytes. (A --drive word makes the parser ask the file system whether a
// directory exists; nothing is written.)
//
// Checks: the program name and every word left for the program come back
// untouched and in order; --help is only reported when asked for; an error names
// an option; without an error every stored value is one the machine can use.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/machine/machine_options.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "machine_options: %s (%zu)\n", what, detail);
  std::abort();
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin() + 1, words.end(), word) != words.end();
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
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  const pc::ParsedMachineOptions parsed =
      pc::parse_machine_options(static_cast<int>(words.size()), argv.data());

  // What is left is argv[0], then a subsequence of the words, untouched and in order.
  if (parsed.rest.empty() || parsed.rest[0] != words[0]) fail("program name lost", 0);
  std::size_t next = 1;
  for (std::size_t r = 1; r < parsed.rest.size(); ++r) {
    while (next < words.size() && words[next] != parsed.rest[r]) ++next;
    if (next == words.size()) fail("a word left over that was not given, or out of order", r);
    ++next;
  }
  if (parsed.help && !contains(words, "--help") && !contains(words, "-h")) {
    fail("help without asking", 0);
  }
  if (!parsed.error.empty()) {
    if (!parsed.error.starts_with("--")) fail("error that names no option", parsed.error.size());
    return 0;
  }
  const pc::MachineOptions& options = parsed.options;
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
