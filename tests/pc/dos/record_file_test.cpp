/*
 * Runs record files against a real temporary directory that serves as drive C, and checks both the
 * returned results and what is left on the host disk. Names are matched without regard to letter
 * case, with an exact spelling winning, and bytes then move in whole records. Failures come back
 * as false or as an object that is not open and carries an error text. The later tests cover names
 * that must not be replaced and temporary files, whose removal depends on whether a process still
 * holds them; there the umask, forked children and the order of steps matter.
 */
#include "pc/dos/record_file.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "pc/dos/file_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace pc {
namespace {

using testing_support::running_as_root;
using testing_support::TempDir;

// Gives each test its own empty drive C. The directory is declared before the file system because
// the latter's initializer asks it for its path, and members are built in order of declaration.
class RecordFileTest : public ::testing::Test {
 protected:
  TempDir disk;
  FileSystem files{{{'C', disk.path()}}};
};

TEST_F(RecordFileTest, WritesRecordsAndReadsThemBackByteForByte) {
  std::vector<std::uint8_t> record(16384);
  // Seven is odd, so the pattern runs through all 256 byte values before it repeats: byte 37 is
  // 259 mod 256 = 3. A misplaced or cut piece would therefore show up in the comparison.
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
  auto out = RecordFile::create(files, "SKY.PIX");
  ASSERT_TRUE(out.is_open()) << out.error();
  EXPECT_TRUE(out.write_record(record));
  EXPECT_TRUE(out.close());
  EXPECT_EQ(std::filesystem::file_size(disk / "SKY.PIX"), 16384u);

  std::vector<std::uint8_t> back(16384);
  auto in = RecordFile::open_existing(files, "SKY.PIX");
  ASSERT_TRUE(in.is_open());
  EXPECT_TRUE(in.read_record(back));
  EXPECT_EQ(back, record);
  // The first read took all 16384 bytes, so this one meets the end of the file and must report
  // failure, not an empty success.
  EXPECT_FALSE(in.read_record(back));  // nothing more
}

TEST_F(RecordFileTest, AShortFileFailsAfterPlacingItsBytesAndALongOneReadsItsFirstRecord) {
  disk.write("short.pix", 16002, 's');
  disk.write("long.pix", 20000, 'l');
  // The filler marks bytes the read did not touch: a 16002-byte file leaves 16384 - 16002 = 382 of
  // them at the end.
  std::vector<std::uint8_t> buffer(16384, 'o');
  auto short_file = RecordFile::open_existing(files, "short.pix");
  ASSERT_TRUE(short_file.is_open());
  EXPECT_FALSE(short_file.read_record(buffer));
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 's'), 16002);
  EXPECT_EQ(std::count(buffer.begin() + 16002, buffer.end(), 'o'), 382);

  auto long_file = RecordFile::open_existing(files, "long.pix");
  EXPECT_TRUE(long_file.read_record(buffer));
  // The 3616 bytes beyond the first record are no error; a caller cannot tell from the result that
  // the file is longer.
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 'l'), 16384);
}

TEST_F(RecordFileTest, CreateReplacesAnExistingFile) {
  disk.write("KESTRA.CNF", 500);
  auto file = RecordFile::create(files, "KESTRA.CNF");
  const std::array<std::uint8_t, 78> record{};
  EXPECT_TRUE(file.write_record(record));
  static_cast<void>(file.close());
  // A size of 78 shows the old content was cut off; writing over the first 78 bytes alone would
  // have left 500.
  EXPECT_EQ(std::filesystem::file_size(disk / "KESTRA.CNF"), 78u);
}

TEST_F(RecordFileTest, OpensAFileWhoseNameDiffersOnlyInCase) {
  disk.write("kestra.cnf", 78);
  EXPECT_TRUE(RecordFile::open_existing(files, "KESTRA.CNF").is_open());
  disk.write("Kestra.cnf", 78);  // now the name is ambiguous
  // Neither host name is spelled exactly this way and both match without case, so the open is
  // refused rather than picking one. The exact spelling on the next line settles the choice.
  EXPECT_FALSE(RecordFile::open_existing(files, "KESTRA.CNF").is_open());
  EXPECT_TRUE(RecordFile::open_existing(files, "Kestra.cnf").is_open());
}

TEST_F(RecordFileTest, NamesIgnoreLetterCaseInEveryPart) {
  disk.make_dir("Pix");
  disk.write("Pix/sky.pix", 20);
  disk.write("kestra.cnf", 500);
  EXPECT_TRUE(RecordFile::open_existing(files, "PIX\\SKY.PIX").is_open());

  // Creating a name that exists in another letter case replaces that file, as on DOS.
  const std::array<std::uint8_t, 78> record{};
  auto config = RecordFile::create(files, "KESTRA.CNF");
  ASSERT_TRUE(config.is_open()) << config.error();
  EXPECT_TRUE(config.write_record(record));
  static_cast<void>(config.close());
  EXPECT_EQ(std::filesystem::file_size(disk / "kestra.cnf"), 78u);
  // The existing file keeps its host spelling; a second file beside it would make the name
  // ambiguous for later opens.
  EXPECT_FALSE(std::filesystem::exists(disk / "KESTRA.CNF"));

  auto fresh = RecordFile::create(files, "pix/NEW.PIX");  // a new file in a folder of other case
  ASSERT_TRUE(fresh.is_open()) << fresh.error();
  static_cast<void>(fresh.close());
  EXPECT_TRUE(std::filesystem::exists(disk / "Pix/NEW.PIX"));
  EXPECT_TRUE(delete_file(files, "PIX/sky.PIX"));
  EXPECT_FALSE(std::filesystem::exists(disk / "Pix/sky.pix"));
}

TEST_F(RecordFileTest, FailuresAreResultsNotEndings) {
  disk.make_dir("pix");
  disk.write("locked.pix", 100);
  std::filesystem::permissions(disk / "locked.pix", std::filesystem::perms::none);
  std::array<std::uint8_t, 16> record{};

  // In turn: no such file, a directory, a drive that is not mapped, a path climbing above the
  // drive's root, and a missing folder. The object that comes back can still be used, with each
  // call on it returning false.
  for (const char* name : {"missing.pix", "pix", "X:missing", "../outside", "nodir/x.pix"}) {
    auto file = RecordFile::open_existing(files, name);
    EXPECT_FALSE(file.is_open()) << name;
    EXPECT_FALSE(file.error().empty()) << name;
    EXPECT_FALSE(file.read_record(record)) << name;
    EXPECT_FALSE(file.write_record(record)) << name;
    EXPECT_FALSE(file.close()) << name;
  }
  // Creating a file does not create the folder it should go in.
  for (const char* name : {"pix", "nodir/x.pix", "X:y"}) {
    EXPECT_FALSE(RecordFile::create(files, name).is_open()) << name;
  }
  // Root passes the host's permission checks, so the plain read is tried only for other users.
  if (!running_as_root()) {
    EXPECT_FALSE(RecordFile::open_existing(files, "locked.pix").is_open());
  }
  // Read-only (no write permission) is not rewritten, also not by root.
  EXPECT_FALSE(
      RecordFile::open_existing(files, "locked.pix", RecordFile::Access::read_write).is_open());
  EXPECT_FALSE(RecordFile::create(files, "locked.pix").is_open());
  // The refused create must not have emptied the file first. Asking for the size needs no
  // permission on the file itself.
  EXPECT_EQ(std::filesystem::file_size(disk / "locked.pix"), 100u);
}

TEST_F(RecordFileTest, AFileOpenedForReadingRefusesWrites) {
  disk.write("a.pix", 100);
  auto file = RecordFile::open_existing(files, "a.pix");
  const std::array<std::uint8_t, 16> record{};
  EXPECT_FALSE(file.write_record(record));
  auto writable = RecordFile::open_existing(files, "a.pix", RecordFile::Access::read_write);
  EXPECT_TRUE(writable.write_record(record));
}

TEST_F(RecordFileTest, DeletesOrdinaryWritableFilesOnly) {
  disk.write("a.pix", 10);
  disk.write("B.PIX", 10);
  disk.write("ro.pix", 10);
  disk.make_dir("dir.pix");
  // On POSIX, removing a file depends on the directory's permissions, not the file's, so the host
  // would allow this one to go. The refusal has to come from a check of the file's own mode.
  std::filesystem::permissions(disk / "ro.pix", std::filesystem::perms::owner_read);

  EXPECT_TRUE(delete_file(files, "a.pix"));
  EXPECT_FALSE(std::filesystem::exists(disk / "a.pix"));
  EXPECT_FALSE(delete_file(files, "a.pix"));   // gone
  EXPECT_TRUE(delete_file(files, "b.pix"));    // letter case does not count
  EXPECT_FALSE(delete_file(files, "ro.pix"));  // read-only, also for root
  EXPECT_TRUE(std::filesystem::exists(disk / "ro.pix"));
  EXPECT_FALSE(delete_file(files, "dir.pix"));
  EXPECT_TRUE(std::filesystem::exists(disk / "dir.pix"));
}

}  // namespace
}  // namespace pc

namespace pc {
namespace {

TEST_F(RecordFileTest, NewFilesAndRenamesNeverReplaceAnything) {
  { std::ofstream(disk / "Old.pic") << "keep"; }
  // A link to nothing still occupies its name. A plain existence test follows the link and would
  // call the name free.
  std::filesystem::create_symlink(disk / "nowhere", disk / "LINK.PIC");
  std::filesystem::create_symlink(disk / "Old.pic", disk / "TOOLD.PIC");
  for (const char* taken : {"OLD.PIC", "old.PIC", "LINK.PIC", "link.pic", "TOOLD.PIC"}) {
    SCOPED_TRACE(taken);
    EXPECT_TRUE(name_taken(files, taken));
    EXPECT_FALSE(RecordFile::create_new(files, taken).is_open());
  }
  // Had a create followed the dangling link, the target would have appeared here.
  EXPECT_FALSE(std::filesystem::exists(disk / "nowhere"));

  auto fresh = RecordFile::create_new(files, "NEW.TMP");
  ASSERT_TRUE(fresh.is_open()) << fresh.error();
  EXPECT_TRUE(fresh.write_record(std::vector<std::uint8_t>(4, 1)));
  EXPECT_TRUE(fresh.close());
  // The POSIX rename call silently replaces an existing target, so this must be refused. The
  // source has to survive both refusals, since the third rename still needs it.
  EXPECT_FALSE(rename_new(files, "NEW.TMP", "old.pic"));
  EXPECT_FALSE(rename_new(files, "NEW.TMP", "LINK.PIC"));
  EXPECT_TRUE(rename_new(files, "NEW.TMP", "NEW.PIC"));
  EXPECT_EQ(std::filesystem::file_size(disk / "NEW.PIC"), 4u);
  EXPECT_FALSE(std::filesystem::exists(disk / "NEW.TMP"));
  std::ifstream old(disk / "Old.pic");
  std::string text;
  old >> text;
  EXPECT_EQ(text, "keep");
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  // The umask call returns the previous mask, so one call both sets the new one and saves the old.
  // The mask belongs to the whole process and would leak into later tests if not put back.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

// Returns the permission bits without the file type, or 0 when the file cannot be examined.
mode_t ModeOf(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A temporary file is its owner's alone whatever the umask, goes whatever its
// permissions became, and gets the usual permissions when it is kept.
TEST_F(RecordFileTest, TemporaryFilesAreTheOwnersAndGoWhateverTheirMode) {
  // This mask strips every write bit. An ordinary open asking for 0600 would end up as 0400, so
  // finding 0600 below shows that the umask did not decide the mode.
  const Umask umask(0222);
  {
    auto temp = RecordFile::create_temporary(files, "~KRX0000.TMP");
    ASSERT_TRUE(temp.is_open()) << temp.error();
    EXPECT_EQ(ModeOf(disk / "~KRX0000.TMP"), 0600u);
    EXPECT_TRUE(temp.write_record(std::vector<std::uint8_t>(4, 1)));
    ::chmod((disk / "~KRX0000.TMP").c_str(), 0444);
    EXPECT_FALSE(delete_file(files, "~KRX0000.TMP"));  // as DOS: read-only
    EXPECT_TRUE(remove_own_file(files, "~KRX0000.TMP"));
    EXPECT_FALSE(std::filesystem::exists(disk / "~KRX0000.TMP"));
  }
  EXPECT_TRUE(remove_own_file(files, "~KRX0000.TMP"));  // nothing there: gone
  disk.make_dir("~KRX0001.TMP");
  EXPECT_FALSE(remove_own_file(files, "~KRX0001.TMP"));

  auto kept = RecordFile::create_temporary(files, "~KRX0002.TMP");
  ASSERT_TRUE(kept.is_open());
  EXPECT_TRUE(kept.take_default_mode());
  // The usual 0666 less the mask 0222 gives 0444.
  EXPECT_EQ(ModeOf(disk / "~KRX0002.TMP"), 0444u);
  // Exclusive like create_new: never over what is there, nor through a link.
  std::filesystem::create_symlink(disk / "elsewhere", disk / "~KRX0003.TMP");
  for (const char* taken : {"~KRX0002.TMP", "~krx0001.tmp", "~KRX0003.TMP"}) {
    EXPECT_FALSE(RecordFile::create_temporary(files, taken).is_open()) << taken;
  }
  EXPECT_FALSE(std::filesystem::exists(disk / "elsewhere"));
}

// What a program ended by SIGKILL left is removed; what a running one holds open
// is not, nor anything that is not an ordinary file.
TEST_F(RecordFileTest, OnlyTemporaryFilesNoProgramHoldsAreRemoved) {
  // Each child reports through this pipe once it has tried to create its file, so the parent does
  // not go on before the file is there.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  auto child = [&](const char* name, bool stay) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      auto temp = RecordFile::create_temporary(files, name);
      const char said = temp.is_open() ? 'y' : 'n';
      // SIGKILL cannot be caught and runs no destructors, so the file stays behind just as after a
      // real crash.
      if (::write(ready[1], &said, 1) != 1 || !stay) ::kill(::getpid(), SIGKILL);
      ::pause();  // until the test kills it
      ::_exit(0);
    }
    char said = 0;
    EXPECT_EQ(::read(ready[0], &said, 1), 1);
    EXPECT_EQ(said, 'y') << name;
    return pid;
  };
  // Waiting for the child makes sure it has ended, and with it its hold on the file, before the
  // removal is tried.
  const pid_t killed = child("~KRX0000.TMP", false);
  ::waitpid(killed, nullptr, 0);
  const pid_t running = child("~KRX0001.TMP", true);
  // A file held by this same process must count as in use too, not just one held by another
  // process.
  auto held_here = RecordFile::create_temporary(files, "~KRX0002.TMP");
  ASSERT_TRUE(held_here.is_open());
  ::mkfifo((disk / "~KRX0003.TMP").c_str(), 0600);
  std::filesystem::create_symlink(disk / "target", disk / "~KRX0004.TMP");
  { std::ofstream(disk / "target") << "not ours"; }

  EXPECT_TRUE(remove_if_unused(files, "~KRX0000.TMP"));
  EXPECT_FALSE(std::filesystem::exists(disk / "~KRX0000.TMP"));
  for (const char* kept : {"~KRX0001.TMP", "~KRX0002.TMP", "~KRX0003.TMP", "~KRX0004.TMP"}) {
    EXPECT_FALSE(remove_if_unused(files, kept)) << kept;
    // Looks at the link itself, so the check does not depend on its target.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(disk / kept))) << kept;
  }
  EXPECT_TRUE(std::filesystem::exists(disk / "target"));
  // Once the running one is gone, its file is stale too.
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
  EXPECT_TRUE(remove_if_unused(files, "~KRX0001.TMP"));
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace
}  // namespace pc
