#pragma once
// DOS names ignore letter case, host names do not: the host path a DOS-style name
// means when the letter case of some of its parts differs from the directory entries.

#include <optional>
#include <string>

namespace pc {

// Walks the absolute, normal host path part by part: a part that exists as written
// is kept, else the one entry of its directory that differs from it only in letter
// case is taken. nullopt when a part has no such entry or more than one, except
// that with last_may_be_missing a last part without a unique match is kept as
// written (a file about to be created).
std::optional<std::string> match_name_case(const std::string& host_path,
                                           bool last_may_be_missing = false);

}  // namespace pc
