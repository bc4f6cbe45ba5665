#pragma once
// The mode a newly created file gets, for writers that make the file under
// another name or mode first and set the final mode themselves.

#include <sys/types.h>

namespace image {

// 0666 less the umask, read without changing it (umask() would, for the whole
// process and its threads); 0644 where the umask cannot be read.
mode_t new_file_mode();

}  // namespace image
