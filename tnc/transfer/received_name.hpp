#pragma once
// The name a received picture is stored under: only the plain name part of what
// the sender announced, and only a name DOS could hold, so no request can reach
// another directory, a name with special meaning, or one of the station's own files.

#include <optional>
#include <string>
#include <string_view>

namespace tnc::transfer {

// What follows the last ":", "/" or "\": the name without drive or folders.
std::string_view PlainNamePart(std::string_view announced);

// A plain name cut to 8 characters before its first dot and 3 after it, as DOS
// stores a longer one; nothing else is checked.
std::string DosCutName(std::string_view plain);

// Drops everything up to the last ":", "/" or "\"; then the rest must be one or
// more name characters with an optional dot and more after it (letters, digits and
// ! # $ % & ' ( ) - @ ^ _ ` { } ~), cut to 8 and 3 as DOS does, and not then a DOS
// device (CON, PRN, AUX, NUL, CLOCK$, COM1-9, LPT1-9, with any extension) nor one
// of the station's own files (station_files.hpp). nullopt for anything else.
std::optional<std::string> StorableName(std::string_view announced);

}  // namespace tnc::transfer
