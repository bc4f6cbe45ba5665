/*
 * Registers the machine's options on a CLI11 app and stores their values in a MachineOptions while
 * the words are parsed. Each option's callback hands its value to one function, which checks it
 * and either sets the matching field or returns an error text. The callback throws that text as a
 * CLI::ValidationError, which ends the parse. Values are stored one by one, so those accepted
 * before a bad one stay in the options.
 */
#include "pc/machine/machine_options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/result.hpp"
#include "pc/serial/line_settings.hpp"

namespace pc {

namespace {

// In kilobytes, so 1 GiB; multiplied by 1024 below it is 2^30, which still fits a 32-bit size_t.
constexpr std::size_t largest_heap_kb = 1024 * 1024;

// Appends the pieces: GCC 12 warns wrongly about "literal" + std::string at -O2.
std::string join(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) text.append(piece);
  return text;
}

// The parameter is unsigned char because tolower is undefined for a negative value other than EOF,
// which a plain char above 127 can be.
std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

// Stores the option's value; fails with a text naming the option when it is bad.
base::Status apply(MachineOptions& options, std::string_view name, std::string_view value) {
  // Both pieces go into the error texts: name "flow" with value "x" gives "--flow: unknown flow
  // control 'x' (rtscts or none)".
  const std::string option = join({"--", name});
  const std::string quoted = join({"'", value, "'"});
  if (name == "display") {
    const std::string kind = lower(value);
    if (kind != "auto" && kind != "tty" && kind != "window" && kind != "headless") {
      return base::fail(option + ": unknown front-end " + quoted +
                        " (auto, tty, window or headless)");
    }
    // The lower-case form is stored, so "TTY" becomes "tty" and later comparisons need only one
    // spelling.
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
      return base::fail(option + ": unknown adapter " + quoted + " (cga, ega or mono)");
    }
  } else if (name.starts_with("com")) {
    if (value.empty()) return base::fail(option + ": needs an address");
    // The digit picks the slot: "com1" gives 0 and "com4" gives 3. Only the four names in the
    // table below get here, which keeps the index within the array.
    options.com_addresses[static_cast<std::size_t>(name[3] - '1')] = std::string(value);
  } else if (name == "flow") {
    const std::string kind = lower(value);
    if (kind == "rtscts") {
      options.flow = FlowControl::rtscts;
    } else if (kind == "none") {
      options.flow = FlowControl::none;
    } else {
      return base::fail(option + ": unknown flow control " + quoted + " (rtscts or none)");
    }
  } else if (name == "drive") {
    // The shortest value that passes has three characters, such as "D=/". The length is tested
    // first, so value[1] and value[0] exist when they are read.
    if (value.size() < 3 || value[1] != '=' ||
        !std::isalpha(static_cast<unsigned char>(value[0]))) {
      return base::fail(option + ": expected LETTER=DIRECTORY, got " + quoted);
    }
    const std::string directory(value.substr(2));
    // With an error_code, is_directory returns false instead of throwing when the path cannot be
    // examined, so that case is refused with the same text as a missing directory.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
      return base::fail(option + ": " + quoted + ": no such directory");
    }
    // The key is the upper-case letter, so "d=/a" followed by "D=/b" leaves one entry, D, with /b.
    options.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])))] =
        directory;
  } else if (name == "printer") {
    if (value.empty()) return base::fail(option + ": needs a file name");
    options.printer_path = std::string(value);
  } else if (name == "heap-kb") {
    std::size_t kilobytes = 0;
    // from_chars skips no blanks and stops at the first character that is not a digit. Requiring
    // end to be the end of the value therefore refuses "640k", while a number too large for the
    // type comes back as an error. "640" passes and is stored as 655360 bytes.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        kilobytes < 1 || kilobytes > largest_heap_kb) {
      return base::fail(option + ": expected kilobytes from 1 to " +
                        std::to_string(largest_heap_kb) + ", got " + quoted);
    }
    options.heap_bytes = kilobytes * 1024;
  } else if (name == "baud") {
    std::uint32_t rate = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
    // The same whole-value test as for the heap, and then the rate must have a divisor: 19200 is
    // 115200 / 6, while 20000 divides into no whole number.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        !divisor_for_baud(rate)) {
      return base::fail(option +
                        ": expected a rate of 115200 / a whole number (115200, 57600, 38400, "
                        "19200, 9600, ...), got " +
                        quoted);
    }
    options.baud = rate;
  }
  // An empty Status is success; the callers test it for failure with !applied.
  return {};
}

}  // namespace

void add_machine_options(CLI::App& app, MachineOptions& options) {
  struct Entry {
    std::string_view name, type, description;
  };
  // One row for each option that takes a single value. A name added here also needs its branch in
  // apply, since a name without one falls through to success and its value is dropped. --drive is
  // registered separately because it collects several values.
  static constexpr Entry entries[] = {
      {"display", "auto|tty|window|headless",
       "Front-end (auto: the terminal when there is one; see Display below)"},
      {"adapter", "cga|ega|mono", "Video adapter (default ega)"},
      {"com1", "ADDRESS",
       "Serial port backend of COM1: a device such as /dev/ttyUSB0, rfc2217://host:port, "
       "tcp://host:port or sim (the built-in simulated TNC, the default)"},
      {"com2", "ADDRESS", "The same for COM2"},
      {"com3", "ADDRESS", "The same for COM3"},
      {"com4", "ADDRESS", "The same for COM4"},
      {"flow", "rtscts|none",
       "rtscts (default): send only while the TNC raises CTS; none: for a cable without CTS "
       "(the viewer never waits for CTS either way)"},
      {"printer", "FILE", "The printer LPT1 appends to FILE"},
      {"heap-kb", "N", "Heap budget in kilobytes (default 600)"},
      {"baud", "N",
       "Run the TNC's line at N baud, up to 115200 (115200 / a whole number: 19200, 38400, "
       "57600, 115200 ...), instead of the program's own rate"},
  };
  for (const Entry& entry : entries) {
    // The callback runs during parsing, after this loop has ended, so it captures its own copy of
    // the name. It holds options by reference, so that object must outlive the parse.
    const std::string name(entry.name);
    // The last of a repeated option wins: the settings file's words come first.
    app.add_option_function<std::string>(
           "--" + name,
           [&options, name](const std::string& value) {
             // ValidationError is a CLI::ParseError, so the handlers around the parse report it
             // like CLI11's own refusals.
             if (auto applied = apply(options, name, value); !applied)
               throw CLI::ValidationError(applied.error());
           },
           std::string(entry.description))
        ->type_name(std::string(entry.type))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
        ->group("Machine options");
  }
  // One value a word, so that a word after it is the program's again.
  app.add_option_function<std::vector<std::string>>(
         "--drive",
         [&options](const std::vector<std::string>& values) {
           // TakeAll passes the values of every --drive in the order given, so a later one for the
           // same letter replaces the earlier. The first bad value stops the loop.
           for (const std::string& value : values) {
             if (auto applied = apply(options, "drive", value); !applied)
               throw CLI::ValidationError(applied.error());
           }
         },
         "Drive letter X is directory DIR (repeatable; drive C is / unless given)")
      ->type_name("X=DIR")
      ->expected(1)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
      ->group("Machine options");
}

}  // namespace pc
