/*
 * Checks how one process claims a serial device through a lock file: how the file's name comes
 * from the device path, and what acquire answers when the lock is free, held, stale or has nowhere
 * to go. The tests hand acquire a scratch directory that the fixture makes and removes. Lock files
 * are also written by hand, to stand for other processes, and read back as plain text.
 */
#include "pc/serial/uucp_lock.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class UucpLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("uucp_lock_" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(UucpLockTest, NamesFollowTheDeviceAndSymbolicLinks) {
  EXPECT_EQ(pc::UucpLock::file_name("/dev/ttyUSB0"), "LCK..ttyUSB0");
  // A slash below /dev becomes an underscore, so the name stays a single file in the lock
  // directory.
  EXPECT_EQ(pc::UucpLock::file_name("/dev/pts/3"), "LCK..pts_3");
  // The link is followed before the name is formed, so a device reached by two names gets one
  // lock.
  fs::create_symlink("/dev/null", dir / "tnc");
  EXPECT_EQ(pc::UucpLock::file_name((dir / "tnc").string()), "LCK..null");
}

TEST_F(UucpLockTest, TakenRefusedWhileItsOwnerLivesTakenOverWhenStale) {
  const fs::path file = dir / "LCK..ttyUSB0";
  {
    pc::UucpLock lock;
    ASSERT_EQ(lock.acquire("/dev/ttyUSB0", {dir.string()}), pc::UucpLock::Outcome::taken);
    EXPECT_EQ(lock.path(), file.string());
    // The HDB form: the process id in ten columns and a line end.
    EXPECT_EQ(read_text(file), std::string(10 - std::to_string(getpid()).size(), ' ') +
                                   std::to_string(getpid()) + "\n");
    pc::UucpLock second;
    // The file names this very process, which is alive, so even a second object in the same
    // process is refused.
    EXPECT_EQ(second.acquire("/dev/ttyUSB0", {dir.string()}), pc::UucpLock::Outcome::in_use);
  }
  // The first lock went out of scope at the brace above, and its destructor deleted the file.
  EXPECT_FALSE(fs::exists(file)) << "removed with its owner";

  // Another live process's lock (our parent's) is honoured, a dead one's taken over.
  std::ofstream(file) << "     " << getppid() << "\n";
  pc::UucpLock lock;
  EXPECT_EQ(lock.acquire("/dev/ttyUSB0", {dir.string()}), pc::UucpLock::Outcome::in_use);
  // The number is above the highest process id Linux hands out, so no such process can be running.
  // The temporary stream closes at the end of the statement, before acquire reads the file.
  std::ofstream(file) << "  99999999\n";
  EXPECT_EQ(lock.acquire("/dev/ttyUSB0", {dir.string()}), pc::UucpLock::Outcome::taken);
  EXPECT_NE(read_text(file).find(std::to_string(getpid())), std::string::npos);

  pc::UucpLock nowhere;
  EXPECT_EQ(nowhere.acquire("/dev/ttyUSB1", {(dir / "missing").string()}),
            pc::UucpLock::Outcome::no_lock_dir);
  EXPECT_EQ(nowhere.path(), "");
}

}  // namespace
