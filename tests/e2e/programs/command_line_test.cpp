// Each program's --version, --help and refusal of a bad command line, run as a
// user would run it: its exit code and what it wrote to each stream.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/tmux_server.hpp"

namespace {

struct Outcome {
  int code = -1;
  std::string out, err;
};

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string program_path(const std::string& name) {
  const std::string folder = name == "kestra"    ? "kestra/app"
                             : name == "pixconv" ? "tools/pixconv"
                                                 : name;
  return std::string(STATION_BINARY_DIR) + "/" + folder + "/" + name;
}

// Runs the program with standard input empty, so nothing can wait for a key.
Outcome run(const std::string& name, const std::string& arguments,
            const std::string& environment = {}) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("command_line_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string command = environment + " " + program_path(name) + " " + arguments +
                              " </dev/null >" + (folder / "out").string() + " 2>" +
                              (folder / "err").string();
  const int status = std::system(command.c_str());
  Outcome outcome;
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_all(folder / "out");
  outcome.err = read_all(folder / "err");
  std::filesystem::remove_all(folder);
  return outcome;
}

const char* const programs[] = {"kestra", "skyvane", "tncsim", "pixconv"};

TEST(CommandLine, VersionIsTheProjectVersion) {
  for (const std::string name : programs) {
    const Outcome outcome = run(name, "--version");
    EXPECT_EQ(outcome.code, 0) << name;
    EXPECT_EQ(outcome.out, name + " " + STATION_VERSION + "\n") << name;
  }
}

TEST(CommandLine, HelpNamesTheProgramNotItsPathInOneStyle) {
  for (const std::string name : programs) {
    const Outcome outcome = run(name, "--help");
    EXPECT_EQ(outcome.code, 0) << name;
    EXPECT_NE(outcome.out.find("\nUsage: " + name + " [OPTIONS]"), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  -h,--help "), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find(STATION_BINARY_DIR), std::string::npos) << outcome.out;
  }
}

TEST(CommandLine, BadCommandLinesAreRefusedWithTheUsageLine) {
  struct Case {
    std::string program, arguments, message;
  };
  const Case cases[] = {
      {"kestra", "--bogus", "kestra: The following argument was not expected: --bogus\n"},
      {"kestra", "stray", "kestra: The following argument was not expected: stray\n"},
      {"kestra", "--heap-kb 0", "kestra: --heap-kb: expected kilobytes"},
      {"kestra", "--com1", "kestra: --com1: 1 required ADDRESS missing\n"},
      {"kestra", "--log-time=maybe", "kestra: "},
      {"kestra", "--air-charset ebcdic", "kestra: --air-charset: unknown character set"},
      {"kestra", "--baud 100000", "kestra: --baud: expected a rate of 115200 / a whole number"},
      {"skyvane", "--baud=230400", "skyvane: --baud: expected a rate of 115200 / a whole number"},
      {"skyvane", "--bogus", "skyvane: The following argument was not expected: --bogus\n"},
      {"skyvane", "--adapter vga", "skyvane: --adapter: unknown adapter 'vga'"},
      {"tncsim", "--bogus", "tncsim: "},
      {"tncsim", "--tncs 99", "tncsim: "},
      {"tncsim", "--cts-low 3 --tncs 2", "tncsim: --cts-low: there is no TNC 3\n"},
      {"pixconv", "--bogus", "pixconv: The following argument was not expected: --bogus\n"},
      {"pixconv", "", "pixconv: A subcommand is required\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments);
    const Outcome outcome = run(c.program, c.arguments);
    EXPECT_EQ(outcome.code, 2);
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err;
    EXPECT_NE(outcome.err.find("\nUsage: " + c.program + " "), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// The viewer passes over single letters it does not know, with '-' or '/'.
TEST(CommandLine, SkyvaneKeepsItsSingleLetterWords) {
  const Outcome outcome = run("skyvane", "-x /c -1 /Z --version");
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out, std::string("skyvane ") + STATION_VERSION + "\n");
}

// Runs command under a pty of its own (util-linux script), typing Alt-Q, so a
// terminal front-end starts, draws and ends.
Outcome run_in_terminal(const std::string& environment, const std::string& command) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("terminal_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // timeout only stops a run that went wrong; the test waits for Alt-Q.
  const std::string line = "printf '\\033q' | " + environment + " timeout 20 script -qec '" +
                           command + "' /dev/null >" + (folder / "out").string() + " 2>&1";
  const int status = std::system(line.c_str());
  Outcome outcome;
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.out = read_all(folder / "out");
  std::filesystem::remove_all(folder);
  return outcome;
}

TEST(Displays, ADumbTerminalIsRefusedNamingTheWindow) {
  const Outcome outcome = run_in_terminal("TERM=dumb", program_path("kestra"));
  EXPECT_EQ(outcome.code, 1);
  EXPECT_NE(outcome.out.find("kestra: this terminal (TERM=dumb) cannot show the screen: use "
                             "--display window"),
            std::string::npos)
      << outcome.out;
}

TEST(Displays, WithoutATerminalButWithADesktopAutoTriesTheWindow) {
  // No X server answers on this display: a window was tried, and its failure
  // ends the run, where headless would have started quietly.
  // The sanitizer build would count the D-Bus buffer SDL's failed start leaves behind.
  const Outcome outcome =
      run("kestra", "--display auto", "DISPLAY=:97 WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0");
  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("kestra: "), std::string::npos) << outcome.err;
}

TEST(Displays, BoxDrawingFollowsTheLocale) {
  if (!testing_support::TmuxServer::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    std::string locale, rule;
  };
  const Case cases[] = {
      {"LC_ALL=C.UTF-8", "\u2550\u2550\u2550\u2550 KESTRA \u2550"},
      {"LC_ALL=C", "---- KESTRA ----"},
      {"LC_ALL= LANG=POSIX", "---- KESTRA ----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    testing_support::TmuxServer tmux("locale");
    ASSERT_TRUE(tmux.Start("kestra", c.locale + " " + program_path("kestra") + " --display tty"));
    EXPECT_TRUE(tmux.WaitFor("kestra", c.rule));
    // The start-up screen in a terminal tells how to reach the keys it keeps.
    EXPECT_TRUE(tmux.WaitFor("kestra", "Ctrl-] then 1..0 for F1..F10"));
    ASSERT_TRUE(tmux.Send("kestra", "M-q"));
  }
}

// A station whose settings file has a bad line still starts, names the line,
// and takes the good lines; the command line wins over the file.
TEST(CommandLine, SettingsFileWithABadLineStillStarts) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("settings_e2e_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "kestra");
  std::ofstream(folder / "kestra" / "settings")
      << "flow = sideways\nlog = " << (folder / "from-settings.log").string() << "\n";
  std::ofstream(folder / "keys") << "\x1bq";  // Alt-Q
  const std::string command =
      "XDG_CONFIG_HOME=" + folder.string() + " PC_KEYS=" + (folder / "keys").string() + " " +
      program_path("kestra") + " --display headless --log " + (folder / "given.log").string() +
      " </dev/null >/dev/null 2>" + (folder / "err").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string settings_path = (folder / "kestra" / "settings").string();
  EXPECT_EQ(read_all(folder / "err"),
            "kestra: " + settings_path +
                " line 1: --flow: unknown flow control 'sideways' (rtscts or none)\n");
  // The log of the command line, holding the screen's note too.
  EXPECT_FALSE(std::filesystem::exists(folder / "from-settings.log"));
  EXPECT_NE(read_all(folder / "given.log").find(settings_path + " line 1:"), std::string::npos);
  std::filesystem::remove_all(folder);
}

// Where KESTRA.CNF lands when the station saves it (Ctrl-F10): the directory the
// program started in, unless --station-dir or the setting "directory" names
// another, which is made when missing. "~" comes unexpanded, as a desktop
// entry's Exec line gives it; the command line wins over the settings file.
TEST(StationDirectory, TheConfigurationIsSavedWhereTheStationWorks) {
  namespace fs = std::filesystem;
  struct Case {
    std::string settings, arguments, saved_in, problem;
  };
  const Case cases[] = {
      {"", "", "start", ""},
      {"", "--station-dir '~/Kestra'", "home/Kestra", ""},
      {"", "--station-dir=home/made/on/demand", "start/home/made/on/demand", ""},
      {"directory = ~/Station\n", "", "home/Station", ""},
      {"directory = ~/Station\n", "--station-dir '~/Given'", "home/Given", ""},
      {"", "--station-dir '~/a-file'", "start", "kestra: station directory "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings + c.arguments);
    const fs::path folder =
        fs::temp_directory_path() / ("station_dir_" + std::to_string(::getpid()));
    fs::create_directories(folder / "home" / ".config" / "kestra");
    fs::create_directories(folder / "start");
    std::ofstream(folder / "home" / ".config" / "kestra" / "settings") << c.settings;
    std::ofstream(folder / "home" / "a-file") << "not a directory";
    std::ofstream(folder / "keys") << "\x1b[21;5~\x1bq";  // Ctrl-F10, Alt-Q
    const std::string command = "cd " + (folder / "start").string() +
                                " && HOME=" + (folder / "home").string() +
                                " XDG_CONFIG_HOME= PC_KEYS=" + (folder / "keys").string() + " " +
                                program_path("kestra") + " --display headless " + c.arguments +
                                " </dev/null >/dev/null 2>" + (folder / "err").string();
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(folder / c.saved_in / "KESTRA.CNF"));
    // Saved once, in that one place.
    int saved = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      saved += entry.path().filename() == "KESTRA.CNF";
    }
    EXPECT_EQ(saved, 1);
    const std::string err = read_all(folder / "err");
    if (c.problem.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(err.starts_with(c.problem + (folder / "home" / "a-file").string())) << err;
    }
    fs::remove_all(folder);
  }
}

// SDL2 is loaded only for the window: with a broken one first on the library
// path, the terminal front-end starts and ends as usual, and the window refuses
// to start, naming the library.
TEST(Displays, OnlyTheWindowNeedsSdl) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("no_sdl_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "libSDL2-2.0.so.0") << "not a library";
  const std::string environment =
      "LD_LIBRARY_PATH=" + folder.string() + " XDG_CONFIG_HOME=" + folder.string();
  const Outcome tty =
      run_in_terminal(environment + " TERM=xterm",
                      "cd " + folder.string() + " && " + program_path("kestra") + " --display tty");
  EXPECT_EQ(tty.code, 0) << tty.out;
  const Outcome window = run("kestra", "--display window", environment + " DISPLAY=:97");
  EXPECT_EQ(window.code, 1);
  EXPECT_NE(window.err.find("libSDL2-2.0.so.0"), std::string::npos) << window.err;
  fs::remove_all(folder);
}

}  // namespace
