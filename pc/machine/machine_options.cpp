/*
 * Sorts the words of a command line into machine settings, the help and version flags, and words
 * for the program. The parser walks argv once, left to right; when takes_value knows an option's
 * name, the parser finds its value and hands both to apply, which checks and stores it. The first
 * bad or missing value ends the walk with an error text, and settings stored before it stay in the
 * result.
 */
#include "pc/machine/machine_options.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

namespace pc {

namespace {

// The cap also keeps the product in apply in range: 1048576 * 1024 is 2^30, which fits even a
// 32-bit size_t.
constexpr std::size_t largest_heap_kb = 1024 * 1024;

// Appends the pieces: GCC 12 warns wrongly about "literal" + std::string at -O2.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

std::string lower(std::string_view text) {
  std::string result(text);
  // The unsigned char parameter matters: std::tolower is undefined for a negative char, which a
  // non-ASCII byte can be.
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Names come without dashes and must match exactly, case included. Each name here needs a branch
// in apply; without one its value would be consumed and silently dropped.
bool takes_value(std::string_view name) {
  static constexpr std::string_view names[] = {"display", "adapter", "com1",    "com2",    "com3",
                                               "com4",    "drive",   "printer", "heap-kb", "flow"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Stores the option's value; an error text naming the option when it is bad.
std::optional<std::string> apply(MachineOptions& options, std::string_view name,
                                 std::string_view value) {
  const std::string option = join({"--", name});
  const std::string quoted = join({"'", value, "'"});
  if (name == "display") {
    const std::string kind = lower(value);
    if (kind != "auto" && kind != "tty" && kind != "window" && kind != "headless") {
      return option + ": unknown front-end " + quoted + " (auto, tty, window or headless)";
    }
    options.display = kind;
  } else if (name == "adapter") {
    const std::string kind = lower(value);
    if (kind == "cga") {
      options.adapter = Adapter::cga;
    } else if (kind == "ega") {
      options.adapter = Adapter::ega;
    } else if (kind == "mono") {
      options.adapter = Adapter::mono;
    } else {
      return option + ": unknown adapter " + quoted + " (cga, ega or mono)";
    }
  } else if (name.starts_with("com")) {
    if (value.empty()) return option + ": needs an address";
    // takes_value lets only com1 to com4 get here, so the index stays within 0 to 3: "com3" gives
    // '3' - '1' = 2.
    options.com_addresses[static_cast<std::size_t>(name[3] - '1')] = std::string(value);
  } else if (name == "flow") {
    const std::string kind = lower(value);
    if (kind == "rtscts") {
      options.flow = FlowControl::rtscts;
    } else if (kind == "none") {
      options.flow = FlowControl::none;
    } else {
      return option + ": unknown flow control " + quoted + " (rtscts or none)";
    }
  } else if (name == "drive") {
    // The shortest value that passes has three characters, such as "C=/".
    if (value.size() < 3 || value[1] != '=' ||
        !std::isalpha(static_cast<unsigned char>(value[0]))) {
      return option + ": expected LETTER=DIRECTORY, got " + quoted;
    }
    const std::string directory(value.substr(2));
    std::error_code error;
    // With the error_code overload, a path that cannot be examined counts as no directory instead
    // of throwing.
    if (!std::filesystem::is_directory(directory, error)) {
      return option + ": " + quoted + ": no such directory";
    }
    // The letter is stored in upper case, so c=/a and C=/b name the same drive and the later one
    // wins.
    options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))] =
        directory;
  } else if (name == "printer") {
    if (value.empty()) return option + ": needs a file name";
    options.printer_path = std::string(value);
  } else if (name == "heap-kb") {
    std::size_t kilobytes = 0;
    // from_chars skips no blanks and takes no sign for an unsigned type. It stops at the first
    // non-digit, so "600k" leaves end before the k and is refused below; a number too large sets
    // error.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        kilobytes < 1 || kilobytes > largest_heap_kb) {
      return option + ": expected kilobytes from 1 to " + std::to_string(largest_heap_kb) +
             ", got " + quoted;
    }
    options.heap_bytes = kilobytes * 1024;
  }
  return std::nullopt;
}

}  // namespace

ParsedMachineOptions parse_machine_options(int argc, char** argv) {
  ParsedMachineOptions parsed;
  for (int i = 0; i < argc; ++i) {
    const std::string_view word = argv[i];
    // The program's own name is kept without being looked at, even if it starts with dashes.
    if (i == 0) {
      parsed.rest.emplace_back(word);
      continue;
    }
    if (word == "--") {
      parsed.rest.insert(parsed.rest.end(), argv + i, argv + argc);
      break;
    }
    if (word == "--help" || word == "-h") {
      parsed.help = true;
      continue;
    }
    if (word == "--version") {
      parsed.version = true;
      continue;
    }
    if (!word.starts_with("--")) {
      parsed.rest.emplace_back(word);
      continue;
    }
    const auto equals = word.find('=');
    // For "--com1=sim" the sign is at index 6, so the name is the 6 - 2 = 4 characters "com1".
    // Only the first sign splits: "--drive=C=/tmp" has the value "C=/tmp".
    const std::string_view name =
        word.substr(2, equals == std::string_view::npos ? word.npos : equals - 2);
    if (!takes_value(name)) {
      parsed.rest.emplace_back(word);  // the program's own option
      continue;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next word is the value whatever it looks like, even "--" or another option; the
      // increment keeps the loop from reading it again.
      value = argv[++i];
    } else {
      parsed.error = join({"--", name, ": needs a value"});
      return parsed;
    }
    if (auto error = apply(parsed.options, name, value)) {
      parsed.error = std::move(*error);
      return parsed;
    }
  }
  return parsed;
}

std::string machine_options_help() {
  return "Machine options:\n"
         "  --display auto|tty|window|headless  front-end (auto: the terminal when there is one)\n"
         "  --adapter cga|ega|mono              video adapter (default ega)\n"
         "  --com1 .. --com4 ADDRESS            serial port backend: a device such as "
         "/dev/ttyUSB0,\n"
         "                                      rfc2217://host:port, tcp://host:port or sim "
         "(default)\n"
         "  --flow rtscts|none                  rtscts (default): send only while the TNC raises "
         "CTS;\n"
         "                                      none: for a cable without CTS (the viewer never\n"
         "                                      waits for CTS either way)\n"
         "  --drive X=DIR                       drive letter X is directory DIR (repeatable;\n"
         "                                      drive C is / unless given)\n"
         "  --printer FILE                      the printer LPT1 appends to FILE\n"
         "  --heap-kb N                         heap budget in kilobytes (default 600)\n"
         "  -h, --help                          this text\n"
         "  --version                           the program's version\n";
}

}  // namespace pc
