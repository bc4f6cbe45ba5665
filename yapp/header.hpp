#pragma once
// The bodies of HD (name, size, optional date and time) and RE (the length the
// receiver holds, optionally asking for checksums), and the DOS date and time
// words the header carries.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace yapp {

// The two 16-bit DOS words of a file's local modification time.
struct DosStamp {
  std::uint16_t date = 0;  // (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0;  // hour << 11 | minute << 5 | seconds / 2
  bool operator==(const DosStamp&) const = default;
};

// Local time to DOS words; years before 1980 become 1980-01-01 00:00:00.
DosStamp StampFromTime(std::time_t when);
// DOS words to local time; nullopt when a field is out of range.
std::optional<std::time_t> TimeFromStamp(DosStamp stamp);

struct FileHeader {
  std::string name;
  std::uint64_t size = 0;
  std::optional<DosStamp> stamp;
};

// Name NUL size NUL [8 hex digits NUL]; a name too long for the body is cut.
std::string EncodeHeaderBody(const FileHeader& header);
// Refuses an empty name, a size that is not decimal digits, a missing NUL or
// anything after the date and time. A date/time field that is not 8 hex digits
// is taken as none.
base::Result<FileHeader> ParseHeaderBody(std::string_view body);

struct ResumeRequest {
  std::uint64_t held = 0;
  bool checksum = false;
};

std::string EncodeResumeBody(const ResumeRequest& resume);
base::Result<ResumeRequest> ParseResumeBody(std::string_view body);

// Decimal digits (at most 15, so any sum stays exact); nullopt otherwise.
std::optional<std::uint64_t> ParseDecimal(std::string_view digits);

}  // namespace yapp
