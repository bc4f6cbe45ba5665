/*
 * Checks how a file name announced by the other station is cut to a short 8.3 name that may be
 * stored, or refused with nullopt.
 */
#include "tnc/transfer/yapp_name.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tnc::transfer {
namespace {

TEST(YappStorableName, MakesEveryAnnouncedNameOneThePictureReceiverWouldStore) {
  struct Case {
    std::string announced;
    std::optional<std::string> stored;
  };
  // The path goes first, then the last dot splits off the extension: "archive.tar.gz" loses its
  // inner dot, and "archivetar" is cut to eight characters. Blanks become underscores, control and
  // high bytes vanish. Device names are refused with any extension, as are names with nothing
  // before the dot.
  const Case cases[] = {
      {"LOG.TXT", "LOG.TXT"},
      {"log.txt", "log.txt"},
      {"Weather report 2026.txt", "Weather_.txt"},
      {"archive.tar.gz", "archivet.gz"},
      {"/var/log/syslog", "syslog"},
      {"C:\\DOS\\..\\README.DOC", "README.DOC"},
      {"picture.jpeg", "picture.jpe"},
      {"a\x01"
       "b\xff"
       "c.t\x1bxt",
       "abc.txt"},
      {"..", std::nullopt},
      {".profile", std::nullopt},
      {"", std::nullopt},
      {"dir/", std::nullopt},
      {"CON", std::nullopt},
      {"con.log", std::nullopt},
      {"LPT1.TXT", std::nullopt},
      {"/x/KESTRA.CNF", std::nullopt},
      {"~KRX0001.TMP", std::nullopt},
      {"\x01\x02.TXT", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(YappStorableName(c.announced), c.stored) << c.announced;
  }
}

}  // namespace
}  // namespace tnc::transfer
