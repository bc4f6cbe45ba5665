// The received-name filter: what a station stores a picture under, given the
// name another station announced. Input: the announced name, any bytes.
//
// Checks on every name it accepts, each by a rule written here apart from the
// filter: it is a plain DOS name (1 to 8 name characters, optionally a dot and
// up to 3 more) with no path separator, drive colon or control byte; its part
// before the dot is no DOS device; it is none of the station's own files (the
// settings file, the receiver's temporary names); it is the announced name's
// last component as DOS cuts it; and the filter accepts it again unchanged.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "tnc/transfer/received_name.hpp"

namespace {

void fail(const char* what, std::string_view name) {
  std::fprintf(stderr, "storable_name: %s: \"%.*s\"\n", what, static_cast<int>(name.size()),
               name.data());
  std::abort();
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool Device(std::string_view base) {
  const std::string b = Upper(base);
  if (b == "CON" || b == "PRN" || b == "AUX" || b == "NUL" || b == "CLOCK$") return true;
  return b.size() == 4 && (b.rfind("COM", 0) == 0 || b.rfind("LPT", 0) == 0) && b[3] >= '1' &&
         b[3] <= '9';
}

bool StationFile(std::string_view name) {
  const std::string n = Upper(name);
  if (n == "KESTRA.CNF") return true;
  if (n.size() != 12 || n.rfind("~KRX", 0) != 0 || n.substr(8) != ".TMP") return false;
  for (std::size_t i = 4; i < 8; ++i) {
    if (n[i] < '0' || n[i] > '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view announced(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> stored = tnc::transfer::StorableName(announced);
  if (!stored) return 0;
  const std::string& name = *stored;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':') fail("a path separator or drive", name);
    if (byte < 0x20 || byte >= 0x7F) fail("a control or non-ASCII byte", name);
    if (c == ' ' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|')
      fail("a character DOS names do not hold", name);
  }
  const std::size_t dot = name.find('.');
  const std::string_view base = std::string_view(name).substr(0, dot);
  const std::string_view extension =
      dot == std::string::npos ? std::string_view{} : std::string_view(name).substr(dot + 1);
  if (base.empty() || base.size() > 8) fail("not 1 to 8 characters before the dot", name);
  if (extension.size() > 3 || extension.find('.') != std::string_view::npos)
    fail("not at most 3 characters after one dot", name);
  if (Device(base)) fail("a DOS device", name);
  if (StationFile(name)) fail("one of the station's own files", name);

  // The last component of what was announced, cut to 8 and 3 as DOS cuts it.
  std::string_view plain = announced;
  if (const std::size_t cut = plain.find_last_of(":/\\"); cut != std::string_view::npos)
    plain.remove_prefix(cut + 1);
  const std::size_t plain_dot = plain.find('.');
  if (plain.substr(0, plain_dot).substr(0, 8) != base) fail("not the announced base", name);
  if (plain_dot != std::string_view::npos && plain.substr(plain_dot + 1).substr(0, 3) != extension)
    fail("not the announced extension", name);
  if ((plain_dot == std::string_view::npos) != (dot == std::string::npos))
    fail("a dot added or dropped", name);

  if (tnc::transfer::StorableName(name) != stored) fail("not accepted again as it is", name);
  return 0;
}
