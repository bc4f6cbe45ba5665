/*
 * Moves the raw picture buffer between memory and disk, handing each failure back as a status.
 */
#include "picture/picture_file.hpp"

#include <fstream>

#include "image/whole_file.hpp"

namespace picture {

base::Status read_picture_file(const std::string& path, PictureBytes& picture) {
  auto opened = image::open_input_file(path);
  if (!opened) return base::fail(opened.error());
  std::ifstream& in = *opened;
  // Filled in place of the caller's buffer, so a short or failed read leaves picture untouched.
  PictureBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < picture_bytes) {
    // Reaching the end early sets eofbit and failbit too; only badbit marks a real read error.
    if (in.bad()) return base::fail(path + ": cannot be read");
    return base::fail(path + ": " + std::to_string(got) + " bytes, a picture file has " +
                      std::to_string(picture_bytes));
  }
  picture = bytes;
  return {};
}

base::Status write_picture_file(const std::string& path, PictureView picture) {
  return image::write_file_whole(path, picture);
}

}  // namespace picture
