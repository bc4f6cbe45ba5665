/*
 * Builds the request line that announces a picture and takes a received one apart.
 * ParseTransferHeader only splits the line at its separators and checks the kind; it leaves the
 * size and block count as text, which ParseSize and ParseBlockCount turn into numbers. Both rely
 * on ParseWholeNumber and differ in what a bad number gives: 0 for the size, nothing for the
 * count.
 */
#include "tnc/transfer/transfer_header.hpp"

#include <limits>

#include "tnc/transfer/transfer_texts.hpp"

namespace tnc::transfer {

namespace {
constexpr std::string_view KindAndClosing = "/Pix/~~";

std::string Cut(std::string_view text) {
  return std::string(text.substr(0, TransferHeader::FieldCapacity));
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string TransferHeader::Text() const {
  std::string text(RequestMarker);
  text += name;
  text += '\\';
  text += size_text;
  text += '\\';
  text += block_count_text;
  text += KindAndClosing;
  return text;
}

std::string TransferHeader::Bytes() const {
  return ControlLineBytes(Text());
}

std::int32_t BlockCountFor(std::int32_t size) {
  const std::int32_t whole = size / static_cast<std::int32_t>(TransferHeader::BlockData);
  // 16002 bytes fill 133 blocks and leave 42 over, so the count is 134.
  return size % static_cast<std::int32_t>(TransferHeader::BlockData) >= 1 ? whole + 1 : whole;
}

TransferHeader PictureHeader(std::string_view name) {
  return {std::string(name), std::to_string(TransferHeader::PictureSize),
          std::to_string(BlockCountFor(TransferHeader::PictureSize))};
}

HeaderParse ParseTransferHeader(std::string_view line) {
  HeaderParse result;
  // A line shorter than the marker leaves nothing here and is refused as a bad name, without
  // substr throwing.
  std::string_view rest = line.substr(std::min(line.size(), RequestMarker.size()));
  // Each field ends at its delimiter; a missing one is refused with that field's reply.
  const struct {
    std::string* field;
    char delimiter;
    std::string_view refusal;
  } fields[] = {{&result.header.name, '\\', BadNameReply},
                {&result.header.size_text, '\\', BadSizeReply},
                {&result.header.block_count_text, '/', BadCountReply}};
  for (const auto& [field, delimiter, refusal] : fields) {
    // The delimiter is sought in the full text and the field cut only afterwards, so a name over
    // 25 characters does not shift the fields behind it.
    const std::size_t at = rest.find(delimiter);
    if (at == std::string_view::npos) {
      result.refusal = refusal;
      return result;
    }
    *field = Cut(rest.substr(0, at));
    rest.remove_prefix(at + 1);
  }
  // Only the first letter of the kind counts; what follows it is not looked at.
  if (rest.empty() || rest.front() != 'P') result.refusal = NotPixReply;
  return result;
}

std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const bool hex = at < text.size() && text[at] == '$';
  if (hex) ++at;
  if (at == text.size()) return std::nullopt;
  // The negative side reaches one further, to -2147483648. Checking against the limit after each
  // digit keeps value so small that the next step cannot overflow 64 bits.
  const std::int64_t limit =
      std::int64_t{std::numeric_limits<std::int32_t>::max()} + (negative ? 1 : 0);
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const int digit = DigitValue(text[at], hex);
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t ParseSize(std::string_view text) {
  return ParseWholeNumber(text).value_or(0);
}

std::optional<std::int16_t> ParseBlockCount(std::string_view text) {
  const std::optional<std::int32_t> value = ParseWholeNumber(text);
  // A count outside 0-32767 would wrap in the 16-bit counter: it is no count.
  if (!value || *value < 0 || *value > std::numeric_limits<std::int16_t>::max())
    return std::nullopt;
  return static_cast<std::int16_t>(*value);
}

}  // namespace tnc::transfer
