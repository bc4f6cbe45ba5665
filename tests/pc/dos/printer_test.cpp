/*
 * Checks that a printer adds bytes to the end of its host file and shows a finished line there at
 * once, and that one without a usable file takes bytes and drops them.
 */
#include "pc/dos/printer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.hpp"

namespace pc {
namespace {

using testing_support::TempDir;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Printer, AppendsToItsFile) {
  TempDir dir;
  const std::string path = dir / "lpt1.txt";
  std::ofstream(path) << "old\n";
  {
    Printer printer(path);
    ASSERT_TRUE(printer.attached());
    for (const char ch : std::string("line\r\n")) printer.write(static_cast<std::uint8_t>(ch));
    // The printer is still alive here, so the line must have reached the file without help from
    // its destructor.
    EXPECT_EQ(contents(path), "old\nline\r\n");  // a finished line is on paper at once
  }
}

TEST(Printer, WithoutAFileOrWithAnUnopenableOnePrintsNowhere) {
  Printer none;
  none.write('x');
  EXPECT_FALSE(none.attached());
  // An empty path counts as no printer, hence no error text.
  Printer empty{std::string()};
  EXPECT_FALSE(empty.attached());
  EXPECT_TRUE(empty.error().empty());
  TempDir dir;
  Printer bad(dir / "missing/dir/lpt1.txt");
  bad.write('x');
  EXPECT_FALSE(bad.attached());
  EXPECT_NE(bad.error().find("missing/dir/lpt1.txt"), std::string::npos);
}

}  // namespace
}  // namespace pc
