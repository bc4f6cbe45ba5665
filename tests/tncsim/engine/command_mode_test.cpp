/*
 * Types command lines into a simulated TNC and compares the exact characters that come back,
 * including echo, line ends and the next prompt. The fixture's type call gives the input to one
 * TNC and returns what it showed; where the screen is not enough, the tests ask the engine for its
 * mode, callsign or buffered bytes. State carries over between calls within a test, so the order
 * of the lines matters: a setting made by one is read back by a later one. Each test begins with a
 * fresh fixture.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.hpp"

namespace tncsim {
namespace {

using testing_support::EngineFixture;

// An empty line gives just a new prompt, while an unknown word gives an error before it.
TEST(CommandMode, EchoesTypingAndPromptsAfterEachCarriageReturn) {
  EngineFixture f;
  EXPECT_EQ(f.type(0, "\r"), "\r\ncmd:");
  EXPECT_EQ(f.type(0, "\r\r"), "\r\ncmd:\r\ncmd:");
  EXPECT_EQ(f.type(0, "XYZZY"), "XYZZY");
  EXPECT_EQ(f.type(0, "\r"), "\r\n?Unknown command\r\ncmd:");
  // Backspace and DEL take back a typed character, and only an existing one.
  EXPECT_EQ(f.type(0, "MYCALLX\b\r"), "MYCALLX\b \b\r\nMYCALL N0CALL-1\r\ncmd:");
  EXPECT_EQ(f.type(0, "\x7f\r"), "\r\ncmd:");
  // Ctrl-C drops a half-typed line.
  EXPECT_EQ(f.type(0, "XYZ\x03\r"), "XYZ\r\ncmd:\r\ncmd:");
}

// Explicit default options leave echo off, unlike the plain fixture of the other tests. A switch
// acts from the next line on: "echo on" is itself not shown, and "ECHO OFF" still is.
TEST(CommandMode, EchoStartsOffAndTheEchoCommandSwitchesIt) {
  EngineFixture f(SimulatorOptions{});
  // Nothing typed comes back; backspace neither.
  EXPECT_EQ(f.type(0, "MYCALLX\b\r"), "\r\nMYCALL N0CALL-1\r\ncmd:");
  EXPECT_EQ(f.type(0, "ECHO\r"), "\r\nECHO OFF\r\ncmd:");
  EXPECT_EQ(f.type(0, "echo maybe\r"), "\r\n?Bad parameter\r\ncmd:");
  EXPECT_EQ(f.type(0, "echo on\r"), "\r\ncmd:");
  EXPECT_EQ(f.type(0, "ECHO\r"), "ECHO\r\nECHO ON\r\ncmd:");
  EXPECT_EQ(f.type(0, "ECHO OFF\r"), "ECHO OFF\r\ncmd:");
  EXPECT_EQ(f.type(0, "ECHO\r"), "\r\nECHO OFF\r\ncmd:");
  // Each TNC has its own setting.
  EXPECT_EQ(f.type(1, "ECHO\r"), "\r\nECHO OFF\r\ncmd:");
}

TEST(CommandMode, StationsListsTheBuiltInStations) {
  EngineFixture f(SimulatorOptions{.tnc_count = 3});
  EXPECT_EQ(f.type(0, "STATIONS\r"), "\r\nNo built-in stations\r\ncmd:");
  // Turning on remote echo for TNC 1 makes its callsign, N0CALL-2, appear as a built-in station.
  f.engine.set_remote_echo(1, true);
  EXPECT_EQ(f.type(0, "st\r"), "\r\nN0CALL-2  echo station: sends back every line\r\ncmd:");
}

TEST(CommandMode, CommandsIgnoreCaseAndKnowTheirShortForms) {
  struct Case {
    const char* line;
    TncMode mode;
  };
  // Short forms are fixed words, not free prefixes: T and TRANS work, TRAN does not. WEFAX needs a
  // number, and without a valid one the TNC stays in command mode.
  const Case cases[] = {
      {"CONV", TncMode::converse},     {"conv", TncMode::converse},
      {"Converse", TncMode::converse}, {"k", TncMode::converse},
      {"TRANS", TncMode::transparent}, {"trans", TncMode::transparent},
      {"T", TncMode::transparent},     {"  trans  ", TncMode::transparent},
      {"WEFAX 1280", TncMode::wefax},  {"wefax 1280", TncMode::wefax},
      {"CONVX", TncMode::command},     {"TRAN", TncMode::command},
      {"WEFAX", TncMode::command},     {"WEFAX abc", TncMode::command},
  };
  for (const Case& c : cases) {
    EngineFixture f;
    const std::string line = std::string(c.line) + "\r";
    const std::string shown = f.type(0, line);
    EXPECT_EQ(f.engine.mode(0), c.mode) << c.line;
    // A command that leaves command mode gets no prompt; one that stays does.
    EXPECT_EQ(shown.ends_with("cmd:"), c.mode == TncMode::command) << c.line;
  }
}

// The answer has the same form as the command, so a program can read the setting, change it and
// later send the answer back. A single number sets both halves: 3 reads back as 3/3.
TEST(CommandMode, MaxUsersQueryAnswersWithACommandThatRestoresIt) {
  EngineFixture f;
  EXPECT_EQ(f.type(0, "MAXUSERS\r"), "MAXUSERS\r\nMAXUSERS 10/10\r\ncmd:");
  EXPECT_EQ(f.type(0, "MAXUSERS 0/1\r"), "MAXUSERS 0/1\r\ncmd:");
  EXPECT_EQ(f.type(0, "maxusers\r"), "maxusers\r\nMAXUSERS 0/1\r\ncmd:");
  // The answer line given back as a command restores the setting.
  EXPECT_EQ(f.type(0, "MAXUSERS 10/10\r"), "MAXUSERS 10/10\r\ncmd:");
  EXPECT_EQ(f.type(0, "MAXUSERS\r"), "MAXUSERS\r\nMAXUSERS 10/10\r\ncmd:");
  EXPECT_EQ(f.type(0, "MAXUSERS 3\r"), "MAXUSERS 3\r\ncmd:");
  EXPECT_EQ(f.type(0, "MAXUSERS\r"), "MAXUSERS\r\nMAXUSERS 3/3\r\ncmd:");
  // 27 is above the range, and the others are malformed. None of them changes the setting, which
  // the query after the loop confirms as still 3/3.
  for (const char* bad : {"MAXUSERS 27\r", "MAXUSERS 1/\r", "MAXUSERS -1\r", "MAXUSERS a/b\r"}) {
    EXPECT_TRUE(f.type(0, bad).ends_with("\r\n?Bad parameter\r\ncmd:")) << bad;
  }
  EXPECT_EQ(f.type(0, "MAXUSERS\r"), "MAXUSERS\r\nMAXUSERS 3/3\r\ncmd:");
}

// A callsign is stored in capitals however it was typed. A refused one leaves the earlier callsign
// in place.
TEST(CommandMode, MyCallIsShownSetAndChecked) {
  EngineFixture f;
  EXPECT_EQ(f.type(1, "MYCALL\r"), "MYCALL\r\nMYCALL N0CALL-2\r\ncmd:");
  EXPECT_EQ(f.type(1, "my dl1abc-3\r"), "my dl1abc-3\r\ncmd:");
  EXPECT_EQ(f.engine.mycall(1), "DL1ABC-3");
  EXPECT_TRUE(f.type(1, "MYCALL A*B\r").ends_with("?Bad parameter\r\ncmd:"));
  EXPECT_TRUE(f.type(1, "MYCALL ABCDEFGHIJ\r").ends_with("?Bad parameter\r\ncmd:"));
  EXPECT_EQ(f.engine.mycall(1), "DL1ABC-3");
}

// The break is held for 50 ms of simulated time in converse mode. It must neither print anything
// nor bring the TNC back to command mode.
TEST(CommandMode, BreakIsIgnored) {
  EngineFixture f;
  f.type(0, "CONV\r");
  f.engine.set_break(0, true);
  f.wait_us(50'000);
  f.engine.set_break(0, false);
  f.wait_us(1000);
  EXPECT_EQ(f.shown(0), "");
  EXPECT_EQ(f.engine.mode(0), TncMode::converse);
}

// Two limits are at work: output nobody reads stops growing at output_capacity, and a typed line
// stops at command_line_capacity. The sum of both is therefore the most that may be buffered,
// however much is sent.
TEST(CommandMode, BadInputNeverGrowsMemoryAndLeavesTheTncWorking) {
  EngineFixture f;
  std::string garbage;
  // 37 is odd, so any 256 successive values of i give every byte value once, control characters
  // included.
  for (int i = 0; i < 20'000; ++i) garbage.push_back(static_cast<char>((i * 37 + 11) % 256));
  std::string nuls(5000, '\0');
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<char>(b));
  const std::string long_line(10'000, 'A');

  const std::string* const inputs[] = {&garbage, &nuls, &high, &long_line};
  for (const std::string* input : inputs) {
    f.engine.input(0, *input, f.now_us);
    // Checked before time moves on, while the output is still waiting.
    EXPECT_LE(f.engine.buffered_bytes(0), output_capacity + command_line_capacity);
    f.wait_us(1000);
  }
  // Even unread, the output stays bounded.
  for (int i = 0; i < 200; ++i) f.engine.input(0, long_line + "\r", f.now_us);
  EXPECT_LE(f.engine.buffered_bytes(0), output_capacity + command_line_capacity);

  // Takes away the output left from the flood, so the next comparison sees only the echo of the
  // B's.
  f.shown(0);
  f.engine.input(0, std::string(10'000, 'B'), f.now_us);
  // Only the first 256 characters were taken and echoed.
  EXPECT_EQ(f.shown(0), std::string(command_line_capacity, 'B'));
  // A carriage return still gets through when the line is full, and the 256 B's are then judged as
  // one unknown command. The next input has its length given as 13 because its leading NUL would
  // otherwise end the string at once.
  EXPECT_EQ(f.type(0, "\r"), "\r\n?Unknown command\r\ncmd:");
  // NUL and bytes above 7Eh are neither echoed nor kept in the line.
  EXPECT_EQ(f.type(0, std::string("\0\xff\x80MAX\xc3USERS\r", 13)),
            "MAXUSERS\r\nMAXUSERS 10/10\r\ncmd:");
}

}  // namespace
}  // namespace tncsim
