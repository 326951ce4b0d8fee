#pragma once

#include <cstdint>
#include <vector>

#include "s7/include/drovik.h"
#include "values/parsed_entry.h"

// The scan plan: which byte ranges of the controller one packed scan reads, and in which read
// requests, so that the number of round trips follows the bytes to read rather than the number of
// entries. A pure function of the entries and the negotiated PDU.
namespace kelvarn {

// One range of one area (and data block), read as one item, and the entries it covers. Start and
// Size count bytes, or counters and timers (of two bytes each) in their areas.
struct TPlanRange {
  char Area = '\0';       // 'E', 'A', 'M', 'D', 'Z' or 'T'
  int32_t DbNumber = -1;  // for area 'D'
  int32_t Start = 0;
  int32_t Size = 0;
  std::vector<int> Entries;  // indices into the entry list, ascending
};

// The bytes of a range's data in the reply: its size counts counters and timers of two bytes.
int32_t DataBytes(const TPlanRange& range);

// One read request: ranges that fit one request and its reply in the negotiated PDU.
struct TPlanRequest {
  std::vector<TPlanRange> Ranges;
};

struct TScanPlan {
  std::vector<TPlanRequest> Requests;
  // Entries that are read but cannot travel in a range (an address outside what a read item can
  // name, or more bytes than one reply holds): the reader reads them one at a time, after the
  // requests, so that each gets the library's own answer.
  std::vector<int> SingleReads;
};

// The most items the plan puts into one request, whatever the PDU allows: several controllers and
// gateways refuse a read of more than 20 items (the protocol leaves the limit to the device).
inline constexpr int kMaxItemsPerRequest = 20;
static_assert(kMaxItemsPerRequest <= DROVIK_MAX_READ_ITEMS);

// Bytes of a read request and of its reply for the given item sizes, as the controller counts
// them against the PDU: the library's published rule (DROVIK_READ_REQUEST_BYTES and
// DROVIK_READ_REPLY_*), which Cli_ReadItems applies before it sends a job.
int32_t ReadRequestBytes(int item_count);
int32_t ReadReplyBytes(const std::vector<int32_t>& item_sizes);

// Plans the reads of the entries that are read (TParsedEntry::IsRead) for a negotiated PDU of
// `pdu` bytes, with at most `max_items` items (1..kMaxItemsPerRequest) in a request. Entries are
// taken group by group (area and data block, in the order of their first entries), by start within
// a group, and each request takes as many of them as fit it. Within a request, entries whose byte
// ranges overlap or lie close together share a range, chosen by cost: an item costs 12 request
// bytes and at least 4 reply bytes, an unused byte one reply byte; so gaps of up to 4 bytes are
// always read, and wider ones, smallest first, only while the request would otherwise hold more
// items than fit.
TScanPlan PlanScan(const std::vector<TParsedEntry>& entries, int32_t pdu,
                   int max_items = kMaxItemsPerRequest);
// The same for the entries of `wanted` only (indices into `entries`, each of an entry that is
// read): what a reader plans again for the entries it has still to read.
TScanPlan PlanScan(const std::vector<TParsedEntry>& entries, const std::vector<int>& wanted,
                   int32_t pdu, int max_items = kMaxItemsPerRequest);

}  // namespace kelvarn
