// A profile file's bytes through the profile reader, on an in-memory file system, once with the
// filters "All" and none and once with filters chosen by the first byte. The entry table must
// come out as the reader promises: the accepted entries (the first 1026 of them) in slots 0..n-1,
// in the order of their sort keys (areas in their order, counters and timers last), each cut to
// 99 bytes, and "Z" in every other slot. The sort is also run on its own over the raw lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/entry_table.h"
#include "common/run_context.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "profile/read_profile.h"
#include "profile/sort_entries.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

constexpr char kProfilePath[] = "C:\\Sensor\\Fuzz.Prf";
constexpr size_t kShownLength = 99;

struct TFilters {
  const char* Scan;
  const char* Area;
};

// The filters a run may be started with, including ones that match nothing.
constexpr TFilters kFilters[] = {
    {"All", ""},  {"All", "E"},  {"All", "A"}, {"All", "M"},  {"All", "D"},
    {"All", "X"}, {"All", "EA"}, {"DB", ""},   {"Real", "D"}, {"Int", ""},
    {"1", "M"},   {"Speed", ""}, {".DBX", ""}, {":", "E"},    {"all", ""},
    {"All", "Z"}, {"All", "T"},  {"All", "C"}, {"LReal", ""},
};

// Inputs, outputs, flags, data blocks, then counters (written Z or C) and timers.
int AreaRank(char area) {
  switch (area) {
    case 'E':
      return 1;
    case 'A':
      return 2;
    case 'M':
      return 3;
    case 'Z':
    case 'C':
      return 5;
    case 'T':
      return 6;
    default:
      return 4;
  }
}

// The letter an area filter names the slot's area by: counters written C are area Z.
char FilterLetter(char letter) { return letter == 'C' ? 'Z' : letter; }

// Reads the profile with the given filters and checks the table against a plain model: every
// accepted line keyed and sorted with the standard library's (unsigned, byte-wise) string order.
// Returns the table.
TEntryTable ReadAndCheck(testing::TFakePlatform& os, const std::vector<std::string>& lines,
                         const TFilters& filters, size_t* accepted) {
  TRunContext ctx;
  ctx.Os = &os;
  ctx.ProfilePath = kProfilePath;
  ctx.ScanFilter = filters.Scan;
  ctx.AreaFilter = filters.Area;
  FUZZ_CHECK(ReadProfile(ctx));

  std::vector<std::string> keyed;
  *accepted = 0;
  for (const std::string& line : lines) {
    if (!line.starts_with("* ") || !AcceptsEntry(line, filters.Scan, filters.Area)) continue;
    ++*accepted;
    if (keyed.size() == static_cast<size_t>(kEntrySlots)) continue;
    const std::string key = EntrySortKey(line);
    FUZZ_CHECK(key.size() == 18);
    keyed.push_back(key + Copy(line, 3, 999));
  }
  std::sort(keyed.begin(), keyed.end());

  const size_t stored = std::min(*accepted, static_cast<size_t>(kEntrySlots));
  FUZZ_CHECK(keyed.size() == stored);
  for (size_t i = 0; i < stored; ++i) {
    const std::string& entry = ctx.Entries[i];
    FUZZ_CHECK(entry != kEmptySlot);
    FUZZ_CHECK(!entry.empty() && entry.size() <= kShownLength);
    FUZZ_CHECK(entry == Copy(keyed[i], 19));
    if (filters.Area[0] != '\0') FUZZ_CHECK(FilterLetter(entry[0]) == filters.Area[0]);
    if (i > 0) FUZZ_CHECK(AreaRank(ctx.Entries[i - 1][0]) <= AreaRank(entry[0]));
  }
  for (size_t i = stored; i < static_cast<size_t>(kEntrySlots); ++i) {
    FUZZ_CHECK(ctx.Entries[i] == kEmptySlot);
  }
  FUZZ_CHECK(!ctx.PlcType.starts_with("S7 - "));
  FUZZ_CHECK(ctx.ConnType <= 3);
  return ctx.Entries;
}

// Sorts the raw lines (any bytes, "Z" and empty ones included) with the table sort up to `last`
// and checks the order, that nothing was lost, and that slots after `last` stayed.
void CheckSort(const std::vector<std::string>& lines, int last) {
  TEntryTable table;
  ClearEntries(&table);
  for (size_t i = 0; i < lines.size() && i < table.size(); ++i) table[i] = lines[i];
  const TEntryTable before = table;
  SortEntries(table, last);

  const int sorted_end = std::min(last, kEntrySlots - 1) + 1;  // slots [0, sorted_end)
  for (int i = 1; i < sorted_end; ++i) {
    FUZZ_CHECK(!(table[i] < table[i - 1]));
    FUZZ_CHECK(!SortsBefore(table[i], table[i - 1]));
    FUZZ_CHECK(SortsBefore(table[i - 1], table[i]) == (table[i - 1] < table[i]));
  }
  if (sorted_end > 0) {
    std::vector<std::string> a(before.begin(), before.begin() + sorted_end);
    std::vector<std::string> b(table.begin(), table.begin() + sorted_end);
    std::sort(a.begin(), a.end());
    FUZZ_CHECK(a == b);
  }
  for (int i = std::max(sorted_end, 0); i < kEntrySlots; ++i) FUZZ_CHECK(table[i] == before[i]);
}

}  // namespace
}  // namespace kelvarn

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvarn;
  testing::TFakePlatform os;
  os.Files[kProfilePath] = std::string(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  FUZZ_CHECK(os.ReadLines(kProfilePath, &lines) == TReadResult::Ok);

  size_t all_accepted = 0;
  const TEntryTable all = ReadAndCheck(os, lines, kFilters[0], &all_accepted);

  const uint8_t choice = size > 0 ? data[0] : 0;
  const TFilters& filters = kFilters[choice % std::size(kFilters)];
  size_t accepted = 0;
  const TEntryTable some = ReadAndCheck(os, lines, filters, &accepted);
  // A filter only takes entries away: with all entries in the table, every filtered one is there.
  if (all_accepted <= static_cast<size_t>(kEntrySlots)) {
    FUZZ_CHECK(accepted <= all_accepted);
    std::vector<std::string> pool(all.begin(), all.begin() + all_accepted);
    std::sort(pool.begin(), pool.end());
    for (size_t i = 0; i < accepted; ++i) {
      FUZZ_CHECK(std::binary_search(pool.begin(), pool.end(), some[i]));
    }
  }

  const int last = size >= 2 ? (data[0] << 8 | data[1]) % 1100 - 4 : kEntrySlots - 1;
  CheckSort(lines, last);
  return 0;
}
