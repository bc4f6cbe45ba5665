#include "kestra/pix/picture_disk.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "image/whole_file.hpp"
#include "pc/dos/file_attributes.hpp"
#include "pc/dos/name_case.hpp"
#include "pc/dos/record_file.hpp"

namespace kestra {

base::Status WritePictureFile(const pc::FileSystem& files, std::string_view name,
                              picture::PictureView picture) {
  // An existing file whose name differs only in letter case is the same file on DOS.
  const auto typed = files.host_path(name);
  const auto path = typed ? pc::match_name_case(*typed, true) : std::nullopt;
  if (!path) return base::fail("path not found");
  struct stat info {};
  if (::stat(path->c_str(), &info) == 0) {
    // Only an ordinary file is replaced, and not one DOS would call read-only.
    if (!S_ISREG(info.st_mode)) return base::fail("not a file");
    const auto attributes = pc::host_attributes(*path);
    if (!attributes || (*attributes & pc::dos_attribute::read_only) != 0)
      return base::fail("access denied");
  }
  // Also refuses what became a FIFO or a device since the look above, unopened.
  const auto written = image::write_regular_file_whole(*path, picture);
  if (written) return {};
  // "host path: reason"; the operator knows the file by the name typed.
  const std::string& error = written.error();
  const std::size_t colon = error.rfind(": ");
  return base::fail(colon == std::string::npos ? error : error.substr(colon + 2));
}

PictureReadResult ReadPictureFile(const pc::FileSystem& files, std::string_view name,
                                  picture::PictureSpan picture) {
  pc::RecordFile file = pc::RecordFile::open_existing(files, name);
  if (!file.is_open()) return PictureReadResult::not_found;
  // Read aside: a short file must not leave half a picture in the buffer.
  picture::PictureBytes scratch;
  const bool read = file.read_record(scratch);
  static_cast<void>(file.close());  // read only: what matters is whether it was whole
  if (!read) return PictureReadResult::not_a_picture;
  std::copy(scratch.begin(), scratch.end(), picture.begin());
  return PictureReadResult::loaded;
}

}  // namespace kestra
