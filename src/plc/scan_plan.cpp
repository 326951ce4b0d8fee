#include "plc/scan_plan.h"

#include <algorithm>
#include <map>
#include <utility>

namespace kelvarn {
namespace {

// Sizes of the S7 read job and its reply (see the protocol notes of the library).
constexpr int32_t kRequestHeaderBytes = 10 + 2;  // S7 header, function and item count
constexpr int32_t kRequestItemBytes = 12;
constexpr int32_t kReplyHeaderBytes = 12 + 2;    // S7 ack-data header, function and item count
constexpr int32_t kReplyItemHeaderBytes = 4;

// The largest gap of unused bytes tried between two entries of one range.
constexpr int32_t kLargestGapTried = 24;

// The highest start byte a read item can name: its bit address has 24 bits.
constexpr int32_t kHighestItemByte = 0x1FFFFF;
constexpr int32_t kHighestDbNumber = 0xFFFF;

bool TravelsInARange(const TEntryAddress& entry) {
  if (entry.Start < 0 || entry.Start > kHighestItemByte - entry.Bytes + 1) return false;
  if (entry.Area == 'D' && (entry.DbNumber < 0 || entry.DbNumber > kHighestDbNumber)) return false;
  return entry.Area == 'E' || entry.Area == 'A' || entry.Area == 'M' || entry.Area == 'D';
}

using TGroupKey = std::pair<char, int32_t>;

// Ranges of one area and data block: entries sorted by start, merged while the gap between the
// range so far and the next entry is at most `gap` and the range stays within `max_size`.
std::vector<TPlanRange> MergeGroup(const std::vector<TEntryAddress>& entries,
                                   std::vector<int> members, int32_t gap, int32_t max_size) {
  std::stable_sort(members.begin(), members.end(),
                   [&](int a, int b) { return entries[a].Start < entries[b].Start; });
  std::vector<TPlanRange> ranges;
  for (int index : members) {
    const TEntryAddress& entry = entries[index];
    const int32_t end = entry.Start + entry.Bytes;
    if (!ranges.empty()) {
      TPlanRange& last = ranges.back();
      const int32_t last_end = last.Start + last.Size;
      const int32_t merged_end = std::max(last_end, end);
      if (entry.Start <= last_end + gap && merged_end - last.Start <= max_size) {
        last.Size = merged_end - last.Start;
        last.Entries.push_back(index);
        continue;
      }
    }
    TPlanRange range;
    range.Area = entry.Area;
    range.DbNumber = entry.DbNumber;
    range.Start = entry.Start;
    range.Size = entry.Bytes;
    range.Entries.push_back(index);
    ranges.push_back(range);
  }
  for (TPlanRange& range : ranges) std::sort(range.Entries.begin(), range.Entries.end());
  return ranges;
}

// Packs ranges, in order, into requests: a range joins the current request while the request and
// its reply both still fit the PDU.
std::vector<TPlanRequest> Pack(std::vector<TPlanRange> ranges, int32_t pdu) {
  std::vector<TPlanRequest> requests;
  std::vector<int32_t> sizes;
  for (TPlanRange& range : ranges) {
    if (!requests.empty()) {
      sizes.push_back(range.Size);
      const int count = static_cast<int>(sizes.size());
      if (count <= kMaxItemsPerRequest && ReadRequestBytes(count) <= pdu &&
          ReadReplyBytes(sizes) <= pdu) {
        requests.back().Ranges.push_back(std::move(range));
        continue;
      }
    }
    requests.emplace_back();
    requests.back().Ranges.push_back(std::move(range));
    sizes.assign(1, requests.back().Ranges.back().Size);
  }
  return requests;
}

// Bytes on the wire, requests and replies together: what a plan costs beyond its round trips.
int32_t WireBytes(const std::vector<TPlanRequest>& requests) {
  int32_t bytes = 0;
  for (const TPlanRequest& request : requests) {
    std::vector<int32_t> sizes;
    for (const TPlanRange& range : request.Ranges) sizes.push_back(range.Size);
    bytes += ReadRequestBytes(static_cast<int>(sizes.size())) + ReadReplyBytes(sizes);
  }
  return bytes;
}

}  // namespace

int32_t ReadRequestBytes(int item_count) {
  return kRequestHeaderBytes + kRequestItemBytes * item_count;
}

int32_t ReadReplyBytes(const std::vector<int32_t>& item_sizes) {
  int32_t bytes = kReplyHeaderBytes;
  for (size_t i = 0; i < item_sizes.size(); ++i) {
    bytes += kReplyItemHeaderBytes + item_sizes[i];
    if (item_sizes[i] % 2 != 0 && i + 1 < item_sizes.size()) ++bytes;
  }
  return bytes;
}

TScanPlan PlanScan(const std::vector<TEntryAddress>& entries, int32_t pdu) {
  TScanPlan plan;
  // The data of one item must fit a reply of its own.
  const int32_t max_size = pdu - kReplyHeaderBytes - kReplyItemHeaderBytes;
  std::map<TGroupKey, std::vector<int>> groups;
  std::vector<TGroupKey> group_order;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    const TEntryAddress& entry = entries[i];
    if (!entry.IsRead()) continue;
    if (max_size < entry.Bytes || !TravelsInARange(entry)) {
      plan.SingleReads.push_back(i);
      continue;
    }
    const TGroupKey key{entry.Area, entry.Area == 'D' ? entry.DbNumber : -1};
    if (groups.find(key) == groups.end()) group_order.push_back(key);
    groups[key].push_back(i);
  }

  bool have_best = false;
  int32_t best_bytes = 0;
  for (int32_t gap = 0; gap <= kLargestGapTried; ++gap) {
    std::vector<TPlanRange> ranges;
    for (const TGroupKey& key : group_order) {
      for (TPlanRange& range : MergeGroup(entries, groups[key], gap, max_size)) {
        ranges.push_back(std::move(range));
      }
    }
    // Requests follow the entry order as far as the ranges allow.
    std::stable_sort(ranges.begin(), ranges.end(), [](const TPlanRange& a, const TPlanRange& b) {
      return a.Entries.front() < b.Entries.front();
    });
    std::vector<TPlanRequest> requests = Pack(std::move(ranges), pdu);
    const int32_t bytes = WireBytes(requests);
    if (!have_best || requests.size() < plan.Requests.size() ||
        (requests.size() == plan.Requests.size() && bytes < best_bytes)) {
      plan.Requests = std::move(requests);
      best_bytes = bytes;
      have_best = true;
    }
  }
  return plan;
}

}  // namespace kelvarn
