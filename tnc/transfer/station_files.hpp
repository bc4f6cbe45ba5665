#pragma once
// The files a station keeps in its own directory: its configuration, read at
// every start, and the temporary files a picture is received into. A transfer
// must never store a picture under one of these names.

#include <string>
#include <string_view>

namespace tnc::transfer {

inline constexpr std::string_view ConfigFileName = "KESTRA.CNF";

// "~KRX0000.TMP" to "~KRX9999.TMP".
inline constexpr int TemporaryNames = 10000;
std::string TemporaryName(int number);
// A name of that form, in any letter case.
[[nodiscard]] bool IsTemporaryName(std::string_view name);

// One of the names above, in any letter case.
[[nodiscard]] bool IsStationFile(std::string_view name);

}  // namespace tnc::transfer
