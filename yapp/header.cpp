/*
 * Builds and reads the NUL-separated bodies of HD and RE packets and converts file times to and
 * from DOS words. The encoders end each field with a NUL; the parsers walk the body with
 * TakeField, which moves a shared position `at`, so `at == body.size()` means nothing is left.
 * Malformed bodies come back as errors with a reason, and no state is kept between calls.
 */
#include "yapp/header.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "yapp/packet.hpp"

namespace yapp {

DosStamp StampFromTime(std::time_t when) {
  std::tm local{};
  // tm_year counts from 1900, so 80 is 1980. The fallback has month 1 and day 1 because
  // TimeFromStamp refuses zeros there.
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80)
    return DosStamp{(0 << 9) | (1 << 5) | 1, 0};
  // The year has seven bits, so anything after 2107 is stored as 2107.
  const int year = std::min(local.tm_year - 80, 127);
  DosStamp stamp;
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F.
  stamp.date = static_cast<std::uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // Seconds are halved to fit five bits: 13:45:31 becomes 0x6DAF and reads back as 13:45:30.
  stamp.time =
      static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
  return stamp;
}

std::optional<std::time_t> TimeFromStamp(DosStamp stamp) {
  const int day = stamp.date & 0x1F;
  const int month = (stamp.date >> 5) & 0x0F;
  const int year = (stamp.date >> 9) + 1980;
  const int seconds = (stamp.time & 0x1F) * 2;
  const int minute = (stamp.time >> 5) & 0x3F;
  const int hour = stamp.time >> 11;
  // The bit fields can hold more than a clock or calendar does (month 15, hour 31, second 62), and
  // a zero date word has day 0.
  if (day < 1 || day > 31 || month < 1 || month > 12 || seconds > 59 || minute > 59 || hour > 23)
    return std::nullopt;
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = seconds;
  // Lets mktime work out whether daylight saving applied at that time.
  local.tm_isdst = -1;
  const std::time_t when = std::mktime(&local);
  // mktime moves 31 February on to March: such a date is not a date.
  if (when == -1 || local.tm_mday != day || local.tm_mon != month - 1) return std::nullopt;
  return when;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view digits) {
  // Fifteen digits stay far below the 64-bit limit, so the loop needs no overflow check. Leading
  // zeros count towards the fifteen.
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

namespace {

std::optional<std::uint16_t> ParseHexWord(std::string_view hex) {
  // The length is the caller's to check: with more than four digits the first ones would be
  // shifted out.
  std::uint16_t value = 0;
  for (const char c : hex) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<std::uint16_t>(value << 4 | digit);
  }
  return value;
}

// The next NUL-ended field from body at `at`; nullopt when no NUL follows.
std::optional<std::string_view> TakeField(std::string_view body, std::size_t& at) {
  const std::size_t nul = body.find('\0', at);
  if (nul == std::string_view::npos) return std::nullopt;
  // A view into the body, valid only as long as the body's bytes are.
  const std::string_view field = body.substr(at, nul - at);
  at = nul + 1;
  return field;
}

}  // namespace

std::string EncodeHeaderBody(const FileHeader& header) {
  const std::string size = std::to_string(header.size);
  std::string stamp;
  if (header.stamp) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04X%04X", header.stamp->date, header.stamp->time);
    stamp = std::string(text.data(), 8) + '\0';
  }
  // The name gets what the other fields leave; the 2 is the NULs after name and size. Size 1234
  // with a stamp leaves 255 - 4 - 2 - 9 = 240 bytes. A 64-bit size has at most 20 digits, so this
  // can't go below zero.
  const std::size_t room = MaxBody - size.size() - 2 - stamp.size();
  std::string body = header.name.substr(0, room);
  body.push_back('\0');
  body += size;
  body.push_back('\0');
  body += stamp;
  return body;
}

base::Result<FileHeader> ParseHeaderBody(std::string_view body) {
  std::size_t at = 0;
  const auto name = TakeField(body, at);
  if (!name) return base::fail("header without an end to its name");
  if (name->empty()) return base::fail("header with an empty name");
  const auto size_text = TakeField(body, at);
  if (!size_text) return base::fail("header without an end to its size");
  const auto size = ParseDecimal(*size_text);
  if (!size) return base::fail("header with a size that is not a number");
  FileHeader header{std::string(*name), *size, std::nullopt};
  if (at == body.size()) return header;
  const auto stamp_text = TakeField(body, at);
  if (!stamp_text) return base::fail("header without an end to its date and time");
  if (at != body.size()) return base::fail("header with fields after its date and time");
  // The words are kept as sent; their ranges are checked only by TimeFromStamp.
  if (stamp_text->size() == 8) {
    const auto date = ParseHexWord(stamp_text->substr(0, 4));
    const auto time = ParseHexWord(stamp_text->substr(4, 4));
    if (date && time) header.stamp = DosStamp{*date, *time};
  }
  return header;
}

// With 1024 bytes held and checksums wanted, the body is R NUL 1024 NUL C NUL, nine bytes.
std::string EncodeResumeBody(const ResumeRequest& resume) {
  std::string body = "R";
  body.push_back('\0');
  body += std::to_string(resume.held);
  body.push_back('\0');
  if (resume.checksum) {
    body.push_back('C');
    body.push_back('\0');
  }
  return body;
}

base::Result<ResumeRequest> ParseResumeBody(std::string_view body) {
  std::size_t at = 0;
  const auto marker = TakeField(body, at);
  if (!marker || *marker != "R") return base::fail("resume without its R");
  const auto size_text = TakeField(body, at);
  if (!size_text) return base::fail("resume without an end to its size");
  const auto held = ParseDecimal(*size_text);
  if (!held) return base::fail("resume with a size that is not a number");
  ResumeRequest resume{*held, false};
  if (at == body.size()) return resume;
  // Stricter than the header's stamp: a field here other than a single C is an error, not ignored.
  const auto option = TakeField(body, at);
  if (!option || *option != "C" || at != body.size())
    return base::fail("resume with an unknown option");
  resume.checksum = true;
  return resume;
}

}  // namespace yapp
