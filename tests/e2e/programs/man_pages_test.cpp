// The man pages against the programs they describe: every option and
// subcommand a program's --help lists is in its page, every option the page's
// OPTIONS section gives is one the program has, and groff and man find nothing
// to warn about.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_path.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the command writes to standard output (standard error to `err` when given).
std::string output_of(const std::string& command, const fs::path& err = {}) {
  const std::string line = command + " </dev/null 2>" + (err.empty() ? "/dev/null" : err.string());
  std::string out;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    out.append(buffer, got);
  }
  ::pclose(pipe);
  return out;
}

// The page's source with roff's escaped hyphens as plain ones.
std::string page_text(const std::string& program) {
  std::string text =
      read_all(fs::path(STATION_SOURCE_DIR) / "packaging" / "man" / (program + ".1"));
  for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The section of the page from ".SH NAME" to the next ".SH".
std::string section(const std::string& page, const std::string& name) {
  const std::string heading = ".SH " + name + "\n";
  const auto begin = page.find(heading);
  if (begin == std::string::npos) return {};
  const auto end = page.find("\n.SH ", begin + heading.size());
  return page.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Every "--name" in the text: two dashes, then lower-case letters, digits and
// inner dashes.
std::set<std::string> long_options(const std::string& text) {
  const auto is_word = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  std::set<std::string> found;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    if (at > 0 && text[at - 1] == '-') continue;
    std::size_t end = at + 2;
    while (end < text.size() && (is_word(text[end]) || text[end] == '-')) ++end;
    while (end > at + 2 && text[end - 1] == '-') --end;
    if (end > at + 3 && is_word(text[at + 2])) found.insert(text.substr(at, end - at));
  }
  return found;
}

std::string program(const std::string& name) {
  return testing_support::ProgramPath(STATION_BINARY_DIR, name).string();
}

// The subcommands a CLI11 help lists under "Subcommands:".
std::vector<std::string> subcommands(const std::string& help) {
  std::vector<std::string> names;
  const auto begin = help.find("\nSubcommands:\n");
  if (begin == std::string::npos) return names;
  std::istringstream lines(help.substr(begin + 14));
  for (std::string line; std::getline(lines, line) && line.starts_with("  ");) {
    names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

// Everything the program's help says, its subcommands' helps included.
std::string whole_help(const std::string& name) {
  std::string help = output_of(program(name) + " --help");
  for (const std::string& sub : subcommands(help)) {
    help += output_of(program(name) + " " + sub + " --help");
  }
  return help;
}

const char* const programs[] = {"kestra", "skyvane", "tncsim", "pixconv"};

TEST(ManPages, EveryOptionAndSubcommandOfTheHelpIsInThePage) {
  for (const std::string name : programs) {
    SCOPED_TRACE(name);
    const std::string help = whole_help(name);
    ASSERT_NE(help.find("Usage: " + name), std::string::npos) << help;
    const std::string page = page_text(name);
    const std::set<std::string> in_page = long_options(page);
    for (const std::string& option : long_options(help)) {
      EXPECT_TRUE(in_page.contains(option)) << option << " is not in " << name << ".1";
    }
    const std::string synopsis = section(page, "SYNOPSIS");
    for (const std::string& sub : subcommands(output_of(program(name) + " --help"))) {
      EXPECT_NE(synopsis.find(".B " + name + " " + sub), std::string::npos)
          << "subcommand " << sub << " is not in the synopsis";
    }
  }
}

TEST(ManPages, TheOptionsSectionGivesOnlyOptionsTheProgramHas) {
  for (const std::string name : programs) {
    SCOPED_TRACE(name);
    const std::set<std::string> in_help = long_options(whole_help(name));
    const std::string options = section(page_text(name), "OPTIONS");
    ASSERT_FALSE(options.empty());
    for (const std::string& option : long_options(options)) {
      EXPECT_TRUE(in_help.contains(option)) << option << " is not an option of " << name;
    }
  }
}

TEST(ManPages, EveryPageHasTheSectionsAUserLooksFor) {
  for (const std::string name : programs) {
    const std::string page = page_text(name);
    for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT",
                                "FILES", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
      EXPECT_FALSE(section(page, heading).empty()) << name << ".1 has no " << heading;
    }
  }
}

TEST(ManPages, ManFindsNothingToWarnAbout) {
  if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
  const fs::path err = fs::temp_directory_path() / ("man_warnings_" + std::to_string(::getpid()));
  for (const std::string name : programs) {
    const fs::path page = fs::path(STATION_SOURCE_DIR) / "packaging" / "man" / (name + ".1");
    const std::string shown =
        output_of("MANWIDTH=80 man --warnings -E UTF-8 -l " + page.string(), err);
    EXPECT_NE(shown.find("EXIT STATUS"), std::string::npos) << name;
    EXPECT_EQ(read_all(err), "") << name << ".1";
  }
  fs::remove(err);
}

}  // namespace
