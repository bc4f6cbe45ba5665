#pragma once
// Where a build puts the programs that end-to-end tests and benchmarks run, so a
// program that moves in the build is moved here once.

#include <filesystem>
#include <string_view>

namespace testing_support {

// program: "kestra", "skyvane", "tncsim" or "pixconv".
inline std::filesystem::path ProgramPath(const std::filesystem::path& build,
                                         std::string_view program) {
  if (program == "kestra") return build / "kestra" / "app" / "kestra";
  if (program == "pixconv") return build / "tools" / "pixconv" / "pixconv";
  return build / program / program;
}

}  // namespace testing_support
