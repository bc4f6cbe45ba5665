/*
 * Checks how the machine's options are picked out of a program's command line. Each test passes a
 * word list to a helper that registers the options on a fresh parser, runs it and returns the
 * filled options, the words left over and the refusal text. The tests cover values in both
 * spellings, defaults, repeated options, the end-of-options mark, and refusals that must begin
 * with the name of the option at fault.
 */
#include "pc/machine/machine_options.hpp"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine/command_line.hpp"

namespace pc {
namespace {

using Words = std::vector<std::string>;

// What one parse gives. When the error is not empty, the tests look at nothing else in it.
struct Parsed {
  MachineOptions options;
  Words rest;         // the words left for the program, in order
  std::string error;  // the refusal, or empty
};

// The machine's options on a program's command line that keeps every other word.
Parsed parse(const Words& words) {
  Parsed parsed;
  CLI::App app{"", "program"};
  add_machine_options(app, parsed.options);
  // Without this, a word the machine does not know would be refused instead of being kept for the
  // program.
  app.allow_extras();
  parsed.error = command_line_error(app, words);
  // The leftover words exist only after the parse above has run.
  parsed.rest = app.remaining();
  return parsed;
}

TEST(MachineOptions, TakesItsOwnOptionsAndLeavesEveryOtherWordInOrder) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  // The first word is the program's name and does not appear among the leftovers. Values come both
  // as a separate word and after an equals sign, mixed with program switches that look similar,
  // such as /cga and -c.
  const auto parsed = parse({"skyvane",
                             "-1",
                             "--display",
                             "headless",
                             "/cga",
                             "--adapter=cga",
                             "-c",
                             "--com1",
                             "tcp://localhost:8001",
                             "--drive",
                             "d=" + tmp,
                             "/e",
                             "--printer=/tmp/lpt1",
                             "--heap-kb",
                             "64",
                             "--flow",
                             "NONE",
                             "--own",
                             "x",
                             "-e"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.rest, (Words{"-1", "/cga", "-c", "/e", "--own", "x", "-e"}));
  EXPECT_EQ(parsed.options.display, "headless");
  EXPECT_EQ(parsed.options.adapter, Adapter::cga);
  EXPECT_EQ(parsed.options.com_addresses[0], "tcp://localhost:8001");
  EXPECT_EQ(parsed.options.com_addresses[1], "");
  // The drive was given as a lower-case d but is stored under the capital letter.
  EXPECT_EQ(parsed.options.drives.at('D'), tmp);
  EXPECT_EQ(parsed.options.printer_path, "/tmp/lpt1");
  EXPECT_EQ(parsed.options.heap_bytes, 64u * 1024u);
  EXPECT_EQ(parsed.options.flow, FlowControl::none);
}

TEST(MachineOptions, DefaultsTheLastOfARepeatedOptionAndTheEndOfOptions) {
  const auto plain = parse({"kestra"});
  EXPECT_EQ(plain.rest, Words{});
  EXPECT_EQ(plain.options.display, "auto");
  EXPECT_EQ(plain.options.adapter, Adapter::ega);
  EXPECT_EQ(plain.options.heap_bytes, Heap::default_budget_bytes);
  EXPECT_EQ(plain.options.flow, FlowControl::rtscts);
  // A settings file's word comes before the command line's, which wins.
  const auto repeated = parse({"kestra", "--com1=/dev/ttyS0", "--com1", "sim", "--flow=none",
                               "--flow", "rtscts", "--drive=d=/", "--drive", "e=/"});
  EXPECT_EQ(repeated.error, "");
  EXPECT_EQ(repeated.options.com_addresses[0], "sim");
  EXPECT_EQ(repeated.options.flow, FlowControl::rtscts);
  // Drives add up, one for each letter, while for the serial address and the flow control the last
  // value wins.
  EXPECT_EQ(repeated.options.drives.size(), 2u);
  const auto ended = parse({"kestra", "--", "--adapter", "mono"});
  EXPECT_EQ(ended.options.adapter, Adapter::ega);
  // The mark itself stays among the leftovers, so the program can see it too, and the adapter
  // keeps its default.
  EXPECT_EQ(ended.rest, (Words{"--", "--adapter", "mono"}));
}

TEST(MachineOptions, BadValuesNameTheirOption) {
  struct Case {
    Words words;
    const char* option;
  };
  const Case cases[] = {
      {{"p", "--display", "vga"}, "--display"},
      {{"p", "--adapter=hercules"}, "--adapter"},
      {{"p", "--com2"}, "--com2"},  // no value
      {{"p", "--com3="}, "--com3"},
      {{"p", "--drive", "D"}, "--drive"},
      {{"p", "--drive", "1=/tmp"}, "--drive"},
      {{"p", "--drive", "D=/no/such/directory"}, "--drive"},
      {{"p", "--heap-kb", "0"}, "--heap-kb"},
      {{"p", "--heap-kb", "12k"}, "--heap-kb"},
      {{"p", "--heap-kb", "99999999999999999999"}, "--heap-kb"},
      {{"p", "--printer="}, "--printer"},
      {{"p", "--flow", "xonxoff"}, "--flow"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.words);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // message begins with the option's name.
    EXPECT_EQ(parsed.error.rfind(c.option, 0), 0u) << c.words.back() << ": " << parsed.error;
  }
}

// A rate the UART runs at exactly, 115200 / a divisor that fits its latch, is
// kept as given; any other is refused, as the last of a repeated --baud decides.
TEST(MachineOptions, BaudTakesOnlyRatesOfAWholeDivisor) {
  struct Case {
    Words words;
    std::optional<std::uint32_t> baud;  // nullopt: refused
  };
  // The divisor latch holds 16 bits, so the divisor must be whole and at most 65535: rate 2 needs
  // 57600 and fits, while rate 1 would need 115200. The value 4294967296 is 2 to the 32nd, which
  // would wrap to 0 in 32 bits and so must be caught as out of range.
  const Case cases[] = {
      {{"p", "--baud", "115200"}, 115200},
      {{"p", "--baud=57600"}, 57600},
      {{"p", "--baud", "38400"}, 38400},
      {{"p", "--baud", "19200"}, 19200},
      {{"p", "--baud", "1200"}, 1200},
      {{"p", "--baud", "2"}, 2},  // divisor 57600, the largest that fits
      {{"p", "--baud=9600", "--baud", "115200"}, 115200},
      {{"p", "--baud", "14400"}, 14400},          // divisor 8, though no table has it
      {{"p", "--baud", "100000"}, std::nullopt},  // 115200 / 1.152
      {{"p", "--baud", "28800x"}, std::nullopt},
      {{"p", "--baud", "230400"}, std::nullopt},  // above the UART's clock
      {{"p", "--baud", "1"}, std::nullopt},       // divisor 115200 does not fit
      {{"p", "--baud", "0"}, std::nullopt},
      {{"p", "--baud", "-9600"}, std::nullopt},
      {{"p", "--baud", "4294967296"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse(c.words);
    if (c.baud) {
      EXPECT_EQ(parsed.error, "") << c.words.back();
      EXPECT_EQ(parsed.options.baud, c.baud) << c.words.back();
    } else {
      EXPECT_EQ(parsed.error.rfind("--baud: expected a rate", 0), 0u)
          << c.words.back() << ": " << parsed.error;
    }
  }
  // With no option given the rate stays unset, which differs from any rate a user could ask for.
  EXPECT_EQ(parse({"p"}).options.baud, std::nullopt);
}

}  // namespace
}  // namespace pc
