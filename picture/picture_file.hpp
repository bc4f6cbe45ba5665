#pragma once
// Picture files: the 16384 bytes of the buffer, no header. A longer file is
// read for its first 16384 bytes; a shorter one is not a picture file.

#include <string>

#include "base/result.hpp"
#include "picture/picture_layout.hpp"

namespace picture {

// Fills picture, or fails ("NAME: reason", e.g. "a.pix: 16002 bytes, a picture
// file has 16384") when the file cannot be read or is too short; picture is
// then left as it was.
base::Status read_picture_file(const std::string& path, PictureBytes& picture);

// Writes whole or not at all: an existing file is replaced only once the new
// one is complete.
base::Status write_picture_file(const std::string& path, PictureView picture);

}  // namespace picture
