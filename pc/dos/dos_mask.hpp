#pragma once
// DOS file-name masks, matched without regard to letter case.

#include <string_view>

namespace pc {

// Name and mask are each split at their last dot into a name part and an
// extension (none when there is no dot, or only a leading one). In each part '*'
// matches the rest of it, '?' one character or the end, any other character itself.
// So "*.*" matches every name, "*" and "*." only names without an extension,
// "FOO?.TXT" also FOO.TXT. Names longer than DOS's 8.3 are matched the same way.
[[nodiscard]] bool dos_mask_matches(std::string_view mask, std::string_view name);

// Equal but for ASCII letter case.
[[nodiscard]] bool dos_names_equal(std::string_view a, std::string_view b);

}  // namespace pc
