#include "pc/dos/dos_mask.hpp"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(DosMask, MatchesAsDosFindFirstDoes) {
  struct Case {
    const char* mask;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "PICTURE.PIX", true},
      {"*.*", "README", true},  // no dot
      {"*.*", "archive.tar.gz", true},
      {"*.*", ".hidden", true},
      {"*.PIX", "sky.pix", true},  // letter case does not count
      {"*.pix", "SKY.PIX", true},
      {"*.PIX", "sky.pic", false},
      {"*.PIX", "sky.pixx", false},
      {"*.PIX", "PIX", false},
      {"*", "README", true},
      {"*", "sky.pix", false},  // "*" is "*." : no extension
      {"*.", "README", true},
      {"A?.*", "AB.PIX", true},
      {"A?.*", "A.PIX", true},  // '?' also matches the end
      {"A?.*", "ABC.PIX", false},
      {"FOO?.TXT", "FOO.TXT", true},
      {"?B?.*", "XBY.TXT", true},
      {"?B?.*", "XCY.TXT", false},
      {"A*X.PIX", "ABC.PIX", true},  // after '*' the part is not looked at
      {"KESTRA.CNF", "kestra.cnf", true},
      {"KESTRA.CNF", "KESTRA.CN", false},
      {"KESTRA.CNF", "KESTRAX.CNF", false},
      {"tenbuf.dat", "tenbuf.data", false},
      {"verylongname*.*", "verylongname_of_a_file.jpeg", true},
      {"*.tar.gz", "x.tar.gz", true},  // split at the last dot: "*.tar" and "gz"
      {"b*.gz", "a.tar.gz", false},
      {"*.tar", "x.tar.gz", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_mask_matches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
  }
}

TEST(DosMask, NamesCompareWithoutCase) {
  EXPECT_TRUE(dos_names_equal("Kestra.Cnf", "KESTRA.CNF"));
  EXPECT_FALSE(dos_names_equal("KESTRA.CNF", "KESTRA.CN"));
  EXPECT_FALSE(dos_names_equal("A", "B"));
}

}  // namespace
}  // namespace pc
