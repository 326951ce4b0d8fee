#pragma once

// Read items with buffers of their own, for the tests of Cli_ReadItems and Cli_ReadJobs against
// the simulated controller.

#include <cstdint>
#include <vector>

#include "drovik.h"
#include "s7sim/memory.h"

namespace kelvarn::testing {

// Items with buffers of their own, pre-filled with 0xEE so that an unwritten buffer shows. For
// counters and timers `size` counts them, and their buffers hold 2 bytes each.
class TItems {
 public:
  void Add(int area, int db, int start, int size) {
    buffers_.emplace_back(static_cast<size_t>(DROVIK_READ_ITEM_DATA_BYTES(area, size)), 0xEE);
    items_.push_back(DrovikReadItem{area, db, start, size, nullptr, -1});
  }
  DrovikReadItem* Get() {
    for (size_t i = 0; i < items_.size(); ++i) items_[i].Buffer = buffers_[i].data();
    return items_.data();
  }
  int Count() const { return static_cast<int>(items_.size()); }
  const DrovikReadItem& operator[](size_t i) const { return items_[i]; }
  std::vector<int> Results() const {
    std::vector<int> results;
    for (const DrovikReadItem& item : items_) results.push_back(item.Result);
    return results;
  }
  // True when item i's buffer holds the simulator's pattern of its range.
  bool HoldsPattern(size_t i) const {
    const DrovikReadItem& item = items_[i];
    s7sim::TArea area = static_cast<s7sim::TArea>(item.Area);
    int db = item.Area == DROVIK_AREA_DB ? item.DbNumber : 0;
    // Counter or timer n lies at bytes 2n and 2n + 1 of the simulator's memory.
    const int first = s7sim::IsCounterOrTimer(area) ? item.Start * 2 : item.Start;
    for (size_t k = 0; k < buffers_[i].size(); ++k) {
      if (buffers_[i][k] != s7sim::PatternByte(area, db, first + k)) return false;
    }
    return true;
  }
  bool Untouched(size_t i) const {
    for (uint8_t byte : buffers_[i]) {
      if (byte != 0xEE) return false;
    }
    return true;
  }

 private:
  std::vector<DrovikReadItem> items_;
  std::vector<std::vector<uint8_t>> buffers_;
};

}  // namespace kelvarn::testing
