/*
 * Checks how a range of directory slots is sorted in place and how long names are cut for display.
 */
#include "kestra/files/dir_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const kestra::DirListSlots& list, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(list[static_cast<std::size_t>(i)].name);
  return names;
}

TEST(SortDirList, SortsOnlyTheGivenSlotsInCodeOrderWithTheirSizes) {
  kestra::DirListSlots list{};
  const std::vector<std::string> names = {"zz", "b", "AB.PIX", "A.PIX", "\xE9", "a", "keep"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    list[i] = {names[i], static_cast<std::int32_t>(i)};
  }
  // Bytes compare as unsigned, so capitals precede small letters and E9h comes last.
  kestra::SortDirList(list, 1, 5);
  EXPECT_EQ(Names(list, 7),
            (std::vector<std::string>{"zz", "A.PIX", "AB.PIX", "a", "b", "\xE9", "keep"}));
  EXPECT_EQ(list[1].size, 3);       // entries move whole
  kestra::SortDirList(list, 3, 3);  // a single slot, and slots out of range, change nothing
  // The call is ignored, not clipped: sorting slots 5 and 6 would have put "keep" first.
  kestra::SortDirList(list, 5, 200);
  EXPECT_EQ(list[5].name, "\xE9");
}

TEST(ListedName, ShortensOnlyWhatDoesNotFit) {
  EXPECT_EQ(kestra::ListedName("TWELVE12.PIX"), "TWELVE12.PIX");
  // Thirteen characters become eleven and a tilde, filling twelve.
  EXPECT_EQ(kestra::ListedName("thirteen.pixx"), "thirteen.pi~");
  EXPECT_EQ(kestra::ListedName(""), "");
}

}  // namespace
