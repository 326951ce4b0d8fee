#include "plc/scan_plan.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "common/area.h"

namespace kelvarn {
namespace {

// What one more item costs: its address in the request, its header in the reply.
constexpr int32_t kRequestItemBytes = DROVIK_READ_REQUEST_BYTES(1) - DROVIK_READ_REQUEST_BYTES(0);
constexpr int32_t kReplyItemHeaderBytes = DROVIK_READ_REPLY_ITEM_BYTES(0, true);

// The highest start byte a read item can name: its bit address has 24 bits.
constexpr int32_t kHighestItemByte = 0x1FFFFF;
// Data blocks are numbered from 1; the library reads no other in a range.
constexpr int32_t kLowestDbNumber = 1;
constexpr int32_t kHighestDbNumber = 0xFFFF;

bool TravelsInARange(const TParsedEntry& entry) {
  const TArea* area = FindArea(entry.Area);
  if (area == nullptr) return false;
  const int32_t highest = area->Numbered ? kHighestElementNumber : kHighestItemByte;
  if (entry.Start < 0 || entry.Start > highest - entry.Items() + 1) return false;
  return entry.Area != 'D' ||
         (entry.DbNumber >= kLowestDbNumber && entry.DbNumber <= kHighestDbNumber);
}

using TGroupKey = std::pair<char, int32_t>;

// One entry in plan order, with the gap of unused bytes before it in its group (negative when it
// overlaps what comes before it; a counter or timer between two counts its two bytes); the first
// entry of a group starts a range whatever its gap.
struct TSlotInPlan {
  int Index = 0;
  bool FirstInGroup = true;
  int32_t Gap = 0;
};

// The ranges of the slots from `first` on, slot k joining the range before it when merged[k].
std::vector<TPlanRange> Ranges(const std::vector<TParsedEntry>& entries,
                               const std::vector<TSlotInPlan>& order, size_t first,
                               const std::vector<bool>& merged) {
  std::vector<TPlanRange> ranges;
  for (size_t k = 0; k < merged.size(); ++k) {
    const int index = order[first + k].Index;
    const TParsedEntry& entry = entries[index];
    const int32_t end = entry.Start + entry.Items();
    if (merged[k]) {
      TPlanRange& range = ranges.back();
      range.Size = std::max(range.Start + range.Size, end) - range.Start;
      range.Entries.push_back(index);
      continue;
    }
    TPlanRange range;
    range.Area = entry.Area;
    range.DbNumber = entry.DbNumber;
    range.Start = entry.Start;
    range.Size = entry.Items();
    range.Entries.push_back(index);
    ranges.push_back(range);
  }
  return ranges;
}

// Whether the ranges fit one request and its reply.
bool Fits(const std::vector<TPlanRange>& ranges, int32_t pdu, int32_t max_size, int max_items) {
  std::vector<int32_t> sizes;
  for (const TPlanRange& range : ranges) {
    const int32_t bytes = DataBytes(range);
    if (bytes > max_size) return false;
    sizes.push_back(bytes);
  }
  return static_cast<int>(sizes.size()) <= max_items &&
         ReadRequestBytes(static_cast<int>(sizes.size())) <= pdu && ReadReplyBytes(sizes) <= pdu;
}

// Ranges for the slots [first, last] of the plan order, or an empty list when they do not fit one
// request: every gap of up to 4 bytes is read (it costs no more reply bytes than the item header it
// saves), and further gaps, smallest first, while the request holds more items than it may. With
// `tidy`, gaps up to what an item costs on the wire (12 request and 4 reply bytes) are read too,
// smallest first, as long as the reply still fits.
std::vector<TPlanRange> FitRequest(const std::vector<TParsedEntry>& entries,
                                   const std::vector<TSlotInPlan>& order, size_t first, size_t last,
                                   int32_t pdu, int32_t max_size, int item_limit,
                                   bool tidy = false) {
  constexpr int32_t kFreeGap = 4;
  constexpr int32_t kItemCost = kRequestItemBytes + kReplyItemHeaderBytes;
  const size_t count = last - first + 1;
  std::vector<bool> merged(count, false);  // slot k joins the range of slot k - 1
  std::vector<size_t> optional;
  int items = static_cast<int>(count);
  for (size_t k = 1; k < count; ++k) {
    const TSlotInPlan& slot = order[first + k];
    if (slot.FirstInGroup) continue;
    if (slot.Gap <= kFreeGap) {
      merged[k] = true;
      --items;
    } else {
      optional.push_back(k);
    }
  }
  std::stable_sort(optional.begin(), optional.end(),
                   [&](size_t a, size_t b) { return order[first + a].Gap < order[first + b].Gap; });
  const int max_items = std::min(item_limit, (pdu - ReadRequestBytes(0)) / kRequestItemBytes);
  for (size_t k : optional) {
    if (items <= max_items) break;
    merged[k] = true;
    --items;
  }
  if (items > max_items) return {};
  std::vector<TPlanRange> ranges = Ranges(entries, order, first, merged);
  if (!Fits(ranges, pdu, max_size, max_items)) return {};
  if (tidy) {
    for (size_t k : optional) {
      if (merged[k] || order[first + k].Gap > kItemCost) continue;
      merged[k] = true;
      std::vector<TPlanRange> tighter = Ranges(entries, order, first, merged);
      if (Fits(tighter, pdu, max_size, max_items)) {
        ranges = std::move(tighter);
      } else {
        merged[k] = false;
      }
    }
  }
  for (TPlanRange& range : ranges) std::sort(range.Entries.begin(), range.Entries.end());
  return ranges;
}

// The entries that travel in ranges, grouped by area and data block (groups in the order of their
// first entries), by start within a group.
std::vector<TSlotInPlan> PlanOrder(const std::vector<TParsedEntry>& entries,
                                   const std::vector<int>& travelling) {
  std::map<TGroupKey, int> group_rank;
  for (int index : travelling) {
    const TParsedEntry& entry = entries[index];
    group_rank.emplace(TGroupKey{entry.Area, entry.DbNumber}, static_cast<int>(group_rank.size()));
  }
  std::vector<int> sorted = travelling;
  auto key = [&](int index) {
    const TParsedEntry& entry = entries[index];
    return std::tuple(group_rank[TGroupKey{entry.Area, entry.DbNumber}], entry.Start, index);
  };
  std::sort(sorted.begin(), sorted.end(), [&](int a, int b) { return key(a) < key(b); });

  std::vector<TSlotInPlan> order;
  int32_t group_end = 0;  // in elements of the group's area
  for (size_t k = 0; k < sorted.size(); ++k) {
    const TParsedEntry& entry = entries[sorted[k]];
    const int32_t end = entry.Start + entry.Items();
    TSlotInPlan slot;
    slot.Index = sorted[k];
    slot.FirstInGroup = k == 0 || std::get<0>(key(sorted[k - 1])) != std::get<0>(key(sorted[k]));
    slot.Gap =
        slot.FirstInGroup ? 0 : (entry.Start - group_end) * ElementBytes(*FindArea(entry.Area));
    group_end = slot.FirstInGroup ? end : std::max(group_end, end);
    order.push_back(slot);
  }
  return order;
}

}  // namespace

int32_t DataBytes(const TPlanRange& range) {
  return DROVIK_READ_ITEM_DATA_BYTES(FindArea(range.Area)->LibraryArea, range.Size);
}

int32_t ReadRequestBytes(int item_count) { return DROVIK_READ_REQUEST_BYTES(item_count); }

int32_t ReadReplyBytes(const std::vector<int32_t>& item_sizes) {
  int32_t bytes = DROVIK_READ_REPLY_HEADER_BYTES;
  for (size_t i = 0; i < item_sizes.size(); ++i) {
    bytes += DROVIK_READ_REPLY_ITEM_BYTES(item_sizes[i], i + 1 == item_sizes.size());
  }
  return bytes;
}

TScanPlan PlanScan(const std::vector<TParsedEntry>& entries, int32_t pdu, int max_items) {
  std::vector<int> wanted;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (entries[i].IsRead()) wanted.push_back(i);
  }
  return PlanScan(entries, wanted, pdu, max_items);
}

TScanPlan PlanScan(const std::vector<TParsedEntry>& entries, const std::vector<int>& wanted,
                   int32_t pdu, int max_items) {
  TScanPlan plan;
  max_items = std::clamp(max_items, 1, kMaxItemsPerRequest);
  // The data of one item must fit a reply of its own.
  const int32_t max_size = pdu - DROVIK_READ_REPLY_HEADER_BYTES - kReplyItemHeaderBytes;
  std::vector<int> travelling;
  for (int i : wanted) {
    const TParsedEntry& entry = entries[i];
    if (max_size < entry.Bytes || !TravelsInARange(entry)) {
      plan.SingleReads.push_back(i);
    } else {
      travelling.push_back(i);
    }
  }
  // Each request takes as many entries, in plan order, as fit it. What fits a request still fits
  // when entries are taken away, so filling each request in turn gives the fewest requests for
  // this order, and the number that fits can be found by halving.
  const std::vector<TSlotInPlan> order = PlanOrder(entries, travelling);
  auto fits = [&](size_t first, size_t last) {
    return !FitRequest(entries, order, first, last, pdu, max_size, max_items).empty();
  };
  for (size_t first = 0; first < order.size();) {
    size_t last = first;  // fits: one entry always does
    size_t too_far = order.size();
    while (too_far - last > 1) {
      const size_t middle = last + (too_far - last) / 2;
      (fits(first, middle) ? last : too_far) = middle;
    }
    plan.Requests.push_back(
        TPlanRequest{FitRequest(entries, order, first, last, pdu, max_size, max_items,
                                /*tidy=*/true)});
    first = last + 1;
  }
  return plan;
}

}  // namespace kelvarn
