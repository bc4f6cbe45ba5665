#include "image/whole_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/picture/picture_fixtures.hpp"

namespace image {
namespace {

using picture_fixtures::TempDir;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WholeFile, ANewFileNeverReplacesOneThatIsThere) {
  TempDir dir;
  const std::string path = dir.file("WEFAX001.PNG");
  const std::vector<std::uint8_t> first{'o', 'n', 'e'}, second{'t', 'w', 'o'};
  EXPECT_EQ(write_new_file_whole(path, first), 0);
  EXPECT_EQ(write_new_file_whole(path, second), EEXIST);
  EXPECT_EQ(contents(path), "one");
  // Neither write leaves its temporary file behind.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"WEFAX001.PNG"});
  EXPECT_EQ(write_new_file_whole(dir.file("no/such/folder"), first), ENOENT);
}

}  // namespace
}  // namespace image
