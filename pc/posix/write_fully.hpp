#pragma once
// The write loop every file, pipe and terminal writer needs: all the bytes,
// written again after a signal interrupts.

#include <cstddef>

namespace pc {

// Writes size bytes from data to fd. Returns how many were written: all of
// them, or fewer when write failed (errno says why) or wrote nothing (errno 0).
std::size_t write_fully(int fd, const void* data, std::size_t size);

}  // namespace pc
