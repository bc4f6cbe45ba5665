/*
 * Checks how the machine's options are picked out of a command line that also carries the
 * program's own words. Each test builds an argv, parses it, and looks at the options, the help
 * flag, the words left over in rest, and the error text. An empty error means success, and a bad
 * value gives a message that begins with the option's name.
 */
#include "pc/machine/machine_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace pc {
namespace {

// The words live only until this returns, so the result must not point into argv.
ParsedMachineOptions parse(std::initializer_list<std::string> words) {
  std::vector<std::string> storage(words);
  std::vector<char*> argv;
  // The pointers stay valid because storage no longer grows once they are taken. No null pointer
  // closes the list, so the parser has to go by the count.
  for (std::string& word : storage) argv.push_back(word.data());
  return parse_machine_options(static_cast<int>(argv.size()), argv.data());
}

using Words = std::vector<std::string>;

TEST(MachineOptions, TakesItsOwnOptionsAndLeavesEveryOtherWordInOrder) {
  const std::string tmp = std::filesystem::temp_directory_path().string();
  // Values come both as --name=value and as the next word. The drive letter is given in lower case
  // and found under 'D', and NONE is accepted in capitals. The drive needs a directory that
  // exists, hence the temporary one. Words such as -1, /cga and --own must pass through with their
  // order kept.
  const auto parsed =
      parse({"skyvane", "-1", "--display", "headless", "/cga", "--adapter=cga", "-c", "--com1",
             "tcp://localhost:8001", "--drive", "d=" + tmp, "--printer=/tmp/lpt1", "--heap-kb",
             "64", "--flow", "NONE", "--own", "x", "-e"});
  EXPECT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.help);
  EXPECT_EQ(parsed.rest, (Words{"skyvane", "-1", "/cga", "-c", "--own", "x", "-e"}));
  EXPECT_EQ(parsed.options.display, "headless");
  EXPECT_EQ(parsed.options.adapter, Adapter::cga);
  EXPECT_EQ(parsed.options.com_addresses[0], "tcp://localhost:8001");
  EXPECT_EQ(parsed.options.com_addresses[1], "");
  EXPECT_EQ(parsed.options.drives.at('D'), tmp);
  EXPECT_EQ(parsed.options.printer_path, "/tmp/lpt1");
  EXPECT_EQ(parsed.options.heap_bytes, 64u * 1024u);
  EXPECT_EQ(parsed.options.flow, FlowControl::none);
}

TEST(MachineOptions, DefaultsHelpAndTheEndOfOptions) {
  const auto plain = parse({"kestra"});
  EXPECT_EQ(plain.rest, (Words{"kestra"}));
  EXPECT_EQ(plain.options.display, "auto");
  EXPECT_EQ(plain.options.adapter, Adapter::ega);
  EXPECT_EQ(plain.options.heap_bytes, Heap::default_budget_bytes);
  EXPECT_EQ(plain.options.flow, FlowControl::rtscts);
  EXPECT_TRUE(parse({"kestra", "-h"}).help);
  EXPECT_TRUE(parse({"kestra", "--help"}).help);
  // Everything after the bare -- belongs to the program, so neither --adapter nor -h takes effect
  // there. The -- itself also stays in rest.
  const auto ended = parse({"kestra", "--", "--adapter", "mono", "-h"});
  EXPECT_FALSE(ended.help);
  EXPECT_EQ(ended.options.adapter, Adapter::ega);
  EXPECT_EQ(ended.rest, (Words{"kestra", "--", "--adapter", "mono", "-h"}));
  EXPECT_NE(machine_options_help().find("--heap-kb"), std::string::npos);
}

TEST(MachineOptions, BadValuesNameTheirOption) {
  struct Case {
    std::vector<std::string> words;
    const char* option;
  };
  // The drive cases fail in turn for a missing '=', a drive name that is not a letter, and a
  // directory that does not exist. The heap cases fail for zero, for a trailing letter, and for a
  // number too large for 64 bits.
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
    std::vector<std::string> storage = c.words;
    std::vector<char*> argv;
    for (std::string& word : storage) argv.push_back(word.data());
    const auto parsed = parse_machine_options(static_cast<int>(argv.size()), argv.data());
    // rfind with position 0 can match only at the very start, so this asks whether the message
    // begins with the option.
    EXPECT_EQ(parsed.error.rfind(c.option, 0), 0u) << c.words.back() << ": " << parsed.error;
  }
}

}  // namespace
}  // namespace pc
