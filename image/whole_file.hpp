#pragma once
// Files written whole: the bytes go to a temporary file beside the target,
// which is renamed over it once complete, so a failure leaves no partial file
// and an existing file is either kept or replaced entirely. A symbolic link
// keeps pointing at the file, which is the one replaced. What exists and is not
// a regular file (a device, a FIFO, /dev/stdout) is written into, never
// replaced; "-" is standard output.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace image {

// Inputs above this are refused: a device such as /dev/zero never ends.
inline constexpr std::size_t input_limit_bytes = 256u * 1024 * 1024;

base::Status write_file_whole(const std::string& path, std::span<const std::uint8_t> bytes);
// As write_file_whole, for a file that can only be an ordinary one (settings, a
// picture): anything else by that name (a FIFO, a device, a folder, a loop of
// links) is refused, and what stands at path is never opened, so nothing put
// there can stall the write.
base::Status write_regular_file_whole(const std::string& path, std::span<const std::uint8_t> bytes);
// As write_file_whole, but an existing file at path is never replaced (the
// check and the write are one step). 0, or the errno of what failed: EEXIST
// when path is taken.
int write_new_file_whole(const std::string& path, std::span<const std::uint8_t> bytes);

// Opens a file for reading; the error is "NAME: reason" for a folder or a file
// that cannot be opened.
base::Result<std::ifstream> open_input_file(const std::string& path);
// Reads a whole file (a pipe or device until it ends); the error is
// "NAME: reason" as open_input_file says, or when it holds more than limit_bytes.
base::Result<std::vector<std::uint8_t>> read_file_whole(
    const std::string& path, std::size_t limit_bytes = input_limit_bytes);

// Whether writing output would overwrite input: both name the same file (output
// "-" is standard output). False when either does not exist.
[[nodiscard]] bool is_same_file(const std::string& input, const std::string& output);

}  // namespace image
