// The settings file: every name it takes, comments and blanks, and bad lines,
// each reported with the file and its line number and left out.

#include "kestra/app/settings_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh folder with one settings path in it. The process id in the folder's name
// keeps parallel runs apart, and the folder is removed after each test, so no text carries over to
// the next.
class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("settings_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "settings").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  kestra::Settings Read(const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the whole text is on disk
    // before the reader opens the file.
    std::ofstream(path_) << text;
    // Stands in for the options' own check: refuses "bad" values only.
    return kestra::ReadSettings(path_, [](const std::string& word) -> std::string {
      return word.ends_with("=bad") ? "refused " + word : "";
    });
  }

  std::filesystem::path folder_;
  std::string path_;
};

TEST_F(SettingsFile, EveryNameBecomesItsOption) {
  const kestra::Settings settings = Read(
      "# the station's ports\n"
      "com1 = rfc2217://host:2217\n"
      "com2=tcp://host:4000\n"
      "\n"
      "  com3 = /dev/ttyUSB0   # the USB adapter\n"
      "com4 = sim\n"
      "flow = none\n"
      "baud = 38400\n"
      "display = window\n"
      "log = /home/op/kestra.log\n"
      "log-time = yes\n"
      "air-charset = utf-8\n"
      "directory = ~/Kestra\n");
  EXPECT_EQ(settings.problems, std::vector<std::string>{});
  // Words keep the order of the lines. Blanks around the name and value are dropped, and so is the
  // comment after the com3 value. Most names only gain two dashes, but "directory" becomes
  // "--station-dir", and its "~" is passed on unexpanded.
  EXPECT_EQ(settings.words, (std::vector<std::string>{
                                "--com1=rfc2217://host:2217", "--com2=tcp://host:4000",
                                "--com3=/dev/ttyUSB0", "--com4=sim", "--flow=none", "--baud=38400",
                                "--display=window", "--log=/home/op/kestra.log", "--log-time=yes",
                                "--air-charset=utf-8", "--station-dir=~/Kestra"}));
}

TEST_F(SettingsFile, BadLinesAreNamedAndLeftOut) {
  const kestra::Settings settings = Read(
      "flow = none\n"
      "flow none\n"
      "speed = 9600\n"
      "display = bad\n"
      "com3 = /dev/ttyS0\n");
  // A bad line doesn't stop the reading: com3 comes after three of them and is still taken.
  EXPECT_EQ(settings.words, (std::vector<std::string>{"--flow=none", "--com3=/dev/ttyS0"}));
  EXPECT_EQ(settings.problems,
            (std::vector<std::string>{path_ + " line 2: expected name = value, got 'flow none'",
                                      path_ + " line 3: unknown setting 'speed'",
                                      path_ + " line 4: refused --display=bad"}));
}

TEST_F(SettingsFile, AMissingFileIsNoSettings) {
  const kestra::Settings settings = kestra::ReadSettings(
      (folder_ / "absent").string(), [](const std::string&) { return std::string(); });
  // Having no settings file is a normal start, so it yields neither words nor a problem to report.
  EXPECT_TRUE(settings.words.empty());
  EXPECT_TRUE(settings.problems.empty());
}

TEST(SettingsPath, FollowsXdgConfigHomeElseHome) {
  const char* saved_config = std::getenv("XDG_CONFIG_HOME");
  const char* saved_home = std::getenv("HOME");
  // The values are copied because changing the environment below may invalidate the pointers
  // getenv returned. Afterwards the pointers serve only to tell whether a variable was set.
  const std::string config = saved_config ? saved_config : "";
  const std::string home = saved_home ? saved_home : "";
  ::setenv("HOME", "/home/op", 1);
  ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(kestra::SettingsPath(), "/cfg/kestra/settings");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(kestra::SettingsPath(), "/home/op/.config/kestra/settings");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(kestra::SettingsPath(), "/home/op/.config/kestra/settings");
  // The variable is unset by now, so nothing more is needed if it was absent at the start.
  if (saved_config) ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
