#pragma once
// The name the send-as field offers for a local picture file: one a receiving
// station stores as it is (8 name characters and 3 of extension, DOS characters).

#include <string>
#include <string_view>

namespace kestra {

// The file's own name (after any directory) in upper case, without the characters
// a DOS name cannot hold, cut to 8 before its last dot and 3 after it.
std::string ProposedSendAsName(std::string_view file_name);

}  // namespace kestra
