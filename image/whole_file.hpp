#pragma once
// Files written whole: the bytes go to a temporary file beside the target,
// which is renamed over it once complete, so a failure leaves no partial file
// and an existing file is either kept or replaced entirely. A symbolic link
// keeps pointing at the file, which is the one replaced.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace image {

bool write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes,
                      std::string& error);
// As write_file_whole, but an existing file at path is never replaced (the
// check and the write are one step). 0, or the errno of what failed: EEXIST
// when path is taken.
int write_new_file_whole(const std::string& path, std::span<const std::uint8_t> bytes);

// Opens a file for reading; false with error "NAME: reason" for a folder or a file
// that cannot be opened.
bool open_input_file(const std::string& path, std::ifstream& in, std::string& error);

}  // namespace image
