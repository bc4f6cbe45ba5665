#pragma once
// The name a file received by YAPP is stored under. YAPP senders announce any
// name ("Weather report.txt", "/var/log/x.log", "CON"); the station stores it only
// under a name the picture receiver would take (received_name.hpp), so every rule
// of that one holds here too.

#include <optional>
#include <string>
#include <string_view>

namespace tnc::transfer {

// The plain name part; when that is no storable name as it stands, one made from
// it: blanks become "_", other characters DOS names cannot hold are dropped, the
// part before the last dot is cut to 8 characters and the part after it to 3.
// The result is always what StorableName gives for itself; nullopt when nothing
// storable is left (an empty name, a device such as CON, a station file).
std::optional<std::string> YappStorableName(std::string_view announced);

}  // namespace tnc::transfer
