#include "profile/sort_entries.h"

#include <algorithm>
#include <utility>

namespace kelvarn {

bool SortsBefore(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void SortEntries(TEntryTable& table, int last) {
  last = std::min(last, kEntrySlots - 1);
  // Halving from last / 2 gives no gap at all when only two slots take part; they still need
  // the closing pass with gap 1.
  for (int gap = std::max(last / 2, std::min(last, 1)); gap >= 1; gap /= 2) {
    for (int i = 0; i <= last - gap; ++i) {
      for (int j = i; j >= 0 && SortsBefore(table[j + gap], table[j]); j -= gap) {
        std::swap(table[j], table[j + gap]);
      }
    }
  }
}

}  // namespace kelvarn
