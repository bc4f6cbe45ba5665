// The YAPP name filter against the picture receiver's rules: whatever a sender
// announces, the name stored under is one the picture receiver would store as it
// stands, the filter leaves it as it is, and a name the picture receiver takes
// is kept unchanged.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tnc/transfer/received_name.hpp"
#include "tnc/transfer/station_files.hpp"
#include "tnc/transfer/yapp_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view announced(reinterpret_cast<const char*>(data), size);
  const auto stored = tnc::transfer::YappStorableName(announced);
  const auto picture = tnc::transfer::StorableName(tnc::transfer::PlainNamePart(announced));
  if (picture && stored != picture) std::abort();
  if (!stored) return 0;
  if (tnc::transfer::StorableName(*stored) != stored) std::abort();
  if (tnc::transfer::YappStorableName(*stored) != stored) std::abort();
  if (stored->empty() || stored->size() > 12) std::abort();
  if (stored->find_first_of(":/\\") != std::string::npos) std::abort();
  if (tnc::transfer::IsStationFile(*stored)) std::abort();
  return 0;
}
