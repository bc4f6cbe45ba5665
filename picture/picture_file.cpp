/*
 * Loads and stores the raw picture buffer through the image helpers, reporting failures as text in
 * `error`.
 */
#include "picture/picture_file.hpp"

#include <fstream>

#include "image/whole_file.hpp"

namespace picture {

bool read_picture_file(const std::string& path, PictureBytes& picture, std::string& error) {
  std::ifstream in;
  if (!image::open_input_file(path, in, error)) return false;
  // Read into a local buffer first, so the caller's picture is untouched when the read fails.
  PictureBytes bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got < picture_bytes) {
    // A file that merely ends early sets eofbit and failbit; badbit means the read itself failed.
    if (in.bad()) {
      error = path + ": cannot be read";
    } else {
      error = path + ": " + std::to_string(got) + " bytes, a picture file has " +
              std::to_string(picture_bytes);
    }
    return false;
  }
  picture = bytes;
  return true;
}

bool write_picture_file(const std::string& path, PictureView picture, std::string& error) {
  return image::write_file_whole(path, picture, error);
}

}  // namespace picture
