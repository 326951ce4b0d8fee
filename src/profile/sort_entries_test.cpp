#include "profile/sort_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kelvarn {
namespace {

TEST(SortsBeforeTest, ComparesBytesAsUnsignedCodes) {
  struct {
    std::string A;
    std::string B;
    bool Expected;
  } const cases[] = {
      {"a", "b", true},
      {"b", "a", false},
      {"a", "a", false},
      {"ab", "abc", true},  // a beginning sorts first
      {"abc", "ab", false},
      {"", "a", true},
      {"B", "a", true},  // case-sensitive: upper case codes are lower
      {"\x7F", "\x80", true},
      {"\xFF", "\x01", false},  // 255 is above 1, whatever char's signedness
      {"z", "\xE4", true},
      {"Z", "1", false},  // the empty slot sorts after every stored entry
      {std::string("a\0b", 3), "a\x01", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortsBefore(c.A, c.B), c.Expected) << c.A << " < " << c.B;
  }
}

TEST(SortEntriesTest, SortsTheWholeTableWithEmptySlotsLast) {
  std::mt19937 random(7);
  TEntryTable table;
  ClearEntries(&table);
  std::vector<std::string> stored;
  for (int i = 0; i < 700; ++i) {
    std::string text = std::to_string(1 + random() % 4);
    for (int k = random() % 6; k >= 0; --k) text += static_cast<char>(random() % 256);
    stored.push_back(text);
  }
  stored.push_back(stored.front());  // equal texts stay side by side
  std::copy(stored.begin(), stored.end(), table.begin());

  SortEntries(table, kEntrySlots - 1);

  std::sort(stored.begin(), stored.end(), SortsBefore);
  for (size_t i = 0; i < stored.size(); ++i) ASSERT_EQ(table[i], stored[i]) << "slot " << i;
  for (size_t i = stored.size(); i < table.size(); ++i) ASSERT_EQ(table[i], kEmptySlot);
}

TEST(SortEntriesTest, TouchesOnlyTheSlotsUpToLast) {
  TEntryTable table;
  ClearEntries(&table);
  table[0] = "4";
  table[1] = "3";
  table[2] = "2";
  table[3] = "1";
  table[4] = "0";
  SortEntries(table, 3);
  EXPECT_EQ((std::vector<std::string>(table.begin(), table.begin() + 5)),
            (std::vector<std::string>{"1", "2", "3", "4", "0"}));
  SortEntries(table, 0);  // nothing to sort, nothing touched
  EXPECT_EQ(table[0], "1");
  SortEntries(table, 99999);  // clamped to the table
  EXPECT_EQ(table[0], "0");
}

TEST(SortEntriesTest, SortsEveryShortRange) {
  // Two slots are the case the gap halving alone would skip.
  for (int last = 1; last <= 6; ++last) {
    TEntryTable table;
    ClearEntries(&table);
    for (int i = 0; i <= last; ++i) table[i] = std::to_string(last - i);
    SortEntries(table, last);
    for (int i = 0; i <= last; ++i) EXPECT_EQ(table[i], std::to_string(i)) << "last " << last;
    EXPECT_EQ(table[last + 1], kEmptySlot);
  }
}

}  // namespace
}  // namespace kelvarn
