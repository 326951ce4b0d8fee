// Read var: the job that reads items of the controller's areas, and the items of its reply.
//
// Job parameter:    04 | item count | item count * 12-byte item (12 0A 10 ts count db area addr);
//                   counters and timers: ts and area 1C or 1D, addr = the first one's number
// Reply parameter:  04 | item count
// Reply data:       per item rc | transport size | length(2) | data | fill byte to even length
//                   when the item is not the last; a failed item is rc 00 00 00.
#ifndef DROVIK_CODEC_READ_VAR_H_
#define DROVIK_CODEC_READ_VAR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

struct ReadItem {
  uint8_t transport_size = kTsByte;
  uint16_t count = 0;      // elements; bytes for kTsByte, counters or timers for their sizes
  uint16_t db_number = 0;  // 0 when the area is not a data block
  uint8_t area = kAreaDataBlock;
  uint32_t address = 0;  // byte * 8 + bit, 24 bits; the first one's number for counters, timers
};
// True for the counter and timer areas, whose items count and address counters or timers.
inline bool IsCounterOrTimerArea(uint8_t area) {
  return area == kAreaCounters || area == kAreaTimers;
}
// The transport size a counter or timer item names: counters and timers each have their own.
inline uint8_t CounterTimerTransportSize(uint8_t area) {
  return area == kAreaCounters ? kTsCounter : kTsTimer;
}
// The item that reads `count` bytes from byte `start` of an area (kAreaInputs..kAreaDataBlock;
// db_number only for data blocks), or `count` counters or timers from number `start`.
ReadItem AreaReadItem(uint8_t area, uint16_t db_number, uint32_t start, uint16_t count);
void PutReadItem(std::string* dst, const ReadItem& item);
Fault GetReadItem(std::string_view* in, ReadItem* item);
// S7 PDU of a read job (at most 255 items).
std::string BuildReadJob(uint16_t pdu_ref, std::span<const ReadItem> items);
// The same PDU appended to *out.
void AppendReadJob(uint16_t pdu_ref, std::span<const ReadItem> items, std::string* out);

// Bytes of the S7 PDU of a read job of `item_count` items, by the rule the library publishes
// (DROVIK_READ_REQUEST_BYTES): header 10, function and count 2, and 12 per item.
size_t ReadJobSize(size_t item_count);
// Bytes of data that the reply to an item of AreaReadItem brings when it is read, by the published
// rule (DROVIK_READ_ITEM_DATA_BYTES): 2 per counter or timer, else its count of bytes.
size_t ReadItemDataSize(const ReadItem& item);
// Bytes of the S7 PDU that answers a read job of such items when every item is read, by the
// published rule (DROVIK_READ_REPLY_*): header 12, function and count 2, then per item its 4-byte
// header, its data, and a fill byte when the data is odd and the item is not the last. A failed
// item takes less, so this is what the reply may need at most.
size_t ReadReplySize(std::span<const ReadItem> items);

// One item of a read response.
struct ItemData {
  uint8_t return_code = kItemSuccess;
  uint8_t transport_size = kDataTsByte;
  std::string_view data;
};
// Writes rc, transport size, length (in bits for BIT/BYTE/INTEGER sizes, else in bytes), data,
// and a fill byte when data is odd and the item is not the last. A failed item (return code
// other than 0xFF) is written as rc 00 00 00 whatever data holds.
void PutItemData(std::string* dst, const ItemData& item, bool last);
// Reads one item including its fill byte; the length is checked against what remains. A failed
// item (return code other than 0xFF) may name any transport size and carry data, which is passed
// over: its data view stays empty.
Fault GetItemData(std::string_view* in, bool last, ItemData* item);

// The parameter and data parts of a read reply to a job of `item_count` items: function 04, an
// item count equal to item_count, then every item in turn and nothing after the last. The items'
// data are views into `data`; their return codes are left for the caller.
Fault ParseReadReplyItems(std::string_view param, std::string_view data, size_t item_count,
                          std::vector<ItemData>* items);

}  // namespace drovik

#endif  // DROVIK_CODEC_READ_VAR_H_
