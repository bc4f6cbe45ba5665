#pragma once
// Picture files by the name the operator typed or chose (relative to the current
// drive and directory, letter case aside as on DOS): 16384 bytes, no header.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "pc/dos/file_system.hpp"
#include "picture/picture_layout.hpp"

namespace kestra {

// Writes the file whole or not at all: the bytes go to a temporary file in the
// same directory, renamed into place once complete, so neither a half-written
// file nor a damaged old one is left under the name. The error is the reason
// ("access denied", "No space left on device") when it was not written.
base::Status WritePictureFile(const pc::FileSystem& files, std::string_view name,
                              picture::PictureView picture);

enum class PictureReadResult { loaded, not_found, not_a_picture };

// Reads the first 16384 bytes into picture; a file that is shorter leaves
// picture as it was.
PictureReadResult ReadPictureFile(const pc::FileSystem& files, std::string_view name,
                                  picture::PictureSpan picture);

}  // namespace kestra
