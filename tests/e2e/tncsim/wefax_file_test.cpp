/*
 * Checks the two entry points that turn a file into scan lines. One test marks single bytes of an
 * in-memory picture and looks for them in the lines that come out. The other writes small files to
 * a private folder, loads each by path, and checks the line count of a good file or the error text
 * of a bad one.
 */
#include "tncsim/wefax_file.hpp"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(WefaxFile, PictureFileGivesItsLinesInScreenOrder) {
  picture::PictureBytes page{};
  page[0] = 0x11;                    // line 0, first byte
  page[8192] = 0x22;                 // line 1
  page[80] = 0x33;                   // line 2
  page[8192 + 80 * 99 + 79] = 0x44;  // line 199, last byte
  const auto lines = tncsim::lines_of_picture(page);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_EQ(lines[0][0], 0x11);
  EXPECT_EQ(lines[1][0], 0x22);
  EXPECT_EQ(lines[2][0], 0x33);
  EXPECT_EQ(lines[199][79], 0x44);
}

TEST(WefaxFile, LoadsPngAndPictureFilesAndNamesWhatIsWrong) {
  // The process id keeps test runs that overlap in separate folders.
  const fs::path dir = fs::temp_directory_path() / ("wefax_test_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<unsigned char> png;
  const std::vector<unsigned char> pixels(640 * 3, 255);
  ASSERT_EQ(lodepng::encode(png, pixels, 640, 3, LCT_GREY, 8), 0u);
  std::ofstream(dir / "a.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const auto from_png = tncsim::load_wefax_file((dir / "a.png").string());
  ASSERT_TRUE(from_png) << from_png.error();
  EXPECT_EQ(from_png->size(), 3u);

  std::ofstream(dir / "p.pic", std::ios::binary) << std::string(16384, '\x0F');
  const auto from_picture = tncsim::load_wefax_file((dir / "p.pic").string());
  ASSERT_TRUE(from_picture) << from_picture.error();
  EXPECT_EQ(from_picture->size(), 200u);
  std::ofstream(dir / "short.pic", std::ios::binary) << std::string(100, '\x0F');
  const auto short_file = tncsim::load_wefax_file((dir / "short.pic").string());
  ASSERT_FALSE(short_file);
  EXPECT_NE(short_file.error().find("short.pic"), std::string::npos) << short_file.error();

  // The PNG signature is complete but no valid chunk follows it.
  std::ofstream(dir / "bad.png", std::ios::binary)
      << std::string("\x89PNG\r\n\x1a\n", 8) << "garbage";
  const auto bad = tncsim::load_wefax_file((dir / "bad.png").string());
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with((dir / "bad.png").string() + ": ")) << bad.error();
  const auto missing = tncsim::load_wefax_file((dir / "none").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "none").string() + ": No such file or directory");
  fs::remove_all(dir);
}

}  // namespace
