// Picture files of any length, as Alt-L of pix mode reads them and Alt-S writes
// them. The input is the file; it is looked up under another letter case of its
// name, as DOS would.
//
// Checks: a file of at least 16384 bytes loads as its first 16384 (the picture
// buffer is an exact-size heap block, so ASan sees a write past it); a shorter
// one is no picture and leaves the buffer as it was; reading leaves the file
// alone; writing the buffer back replaces the file with exactly the buffer's
// bytes, under the name it had, and leaves no other file behind.

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kestra/pix/picture_disk.hpp"
#include "pc/dos/file_system.hpp"
#include "picture/picture_layout.hpp"

namespace {

void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "picture_file: %s (%zu)\n", what, detail);
  std::abort();
}

using Bytes = std::vector<std::uint8_t>;

// Drive D a temporary folder removed at exit: in memory where there is
// /dev/shm, as a write syncs the file to its disk.
struct Disk {
  static std::filesystem::path MakeDir() {
    const std::filesystem::path shm = "/dev/shm";
    std::error_code error;
    const std::filesystem::path top =
        std::filesystem::is_directory(shm, error) ? shm : std::filesystem::temp_directory_path();
    std::string pattern = (top / "picture_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }
  Disk() {
    if (!files.set_current_drive('D')) std::abort();
  }
  ~Disk() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
  Bytes Read() const {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t Entries() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
    return count;
  }

  std::filesystem::path dir = MakeDir();
  std::filesystem::path file = dir / "Chart.PIX";
  pc::FileSystem files{{{'D', dir.string()}}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Disk disk;
  std::ofstream(disk.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  const auto buffer = std::make_unique<std::uint8_t[]>(picture::picture_bytes);
  const picture::PictureSpan picture(buffer.get(), picture::picture_bytes);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 13);
  const Bytes before(picture.begin(), picture.end());

  const kestra::PictureReadResult result =
      kestra::ReadPictureFile(disk.files, "chart.pix", picture);
  if (size >= picture::picture_bytes) {
    if (result != kestra::PictureReadResult::loaded) fail("a whole picture not loaded", size);
    if (!std::equal(picture.begin(), picture.end(), data)) fail("loaded other bytes", size);
  } else {
    if (result != kestra::PictureReadResult::not_a_picture) fail("a short file loaded", size);
    if (!std::equal(picture.begin(), picture.end(), before.begin()))
      fail("a short file changed the buffer", size);
  }
  if (disk.Read() != Bytes(data, data + size)) fail("reading changed the file", size);

  if (const auto saved = kestra::WritePictureFile(disk.files, "CHART.pix", picture); !saved)
    fail("write failed", saved.error().size());
  const Bytes written = disk.Read();
  if (written.size() != picture::picture_bytes) fail("written file size", written.size());
  if (!std::equal(written.begin(), written.end(), picture.begin())) fail("written bytes", 0);
  if (disk.Entries() != 1) fail("files left beside the picture", disk.Entries());

  if (kestra::ReadPictureFile(disk.files, "none.pix", picture) !=
      kestra::PictureReadResult::not_found)
    fail("a missing file found", 0);
  return 0;
}
