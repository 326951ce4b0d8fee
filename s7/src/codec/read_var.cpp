#include "s7/src/codec/read_var.h"

#include <utility>

#include "s7/include/drovik.h"
#include "s7/src/codec/coding.h"
#include "s7/src/codec/s7_pdu.h"

namespace drovik {

void PutReadItem(std::string* dst, const ReadItem& item) {
  PutU8(dst, kVarSpec);
  PutU8(dst, kVarSpecLength);
  PutU8(dst, kSyntaxS7Any);
  PutU8(dst, item.transport_size);
  PutU16(dst, item.count);
  PutU16(dst, item.db_number);
  PutU8(dst, item.area);
  PutU24(dst, item.address);
}

Fault GetReadItem(std::string_view* in, ReadItem* item) {
  uint8_t var_spec, length, syntax;
  ReadItem out;
  if (!GetU8(in, &var_spec) || !GetU8(in, &length) || !GetU8(in, &syntax)) return Fault::kTruncated;
  if (var_spec != kVarSpec || length != kVarSpecLength || syntax != kSyntaxS7Any) {
    return Fault::kS7Function;
  }
  if (!GetU8(in, &out.transport_size) || !GetU16(in, &out.count) || !GetU16(in, &out.db_number) ||
      !GetU8(in, &out.area) || !GetU24(in, &out.address)) {
    return Fault::kTruncated;
  }
  *item = out;
  return Fault::kNone;
}

void AppendReadJob(uint16_t pdu_ref, std::span<const ReadItem> items, std::string* out) {
  const size_t param_size = kReadParamHeaderSize + items.size() * kReadItemSize;
  out->reserve(out->size() + kS7HeaderSizeShort + param_size);
  PutS7Header(out, kRosctrJob, pdu_ref, param_size, 0, 0, 0);
  PutU8(out, kFuncReadVar);
  PutU8(out, static_cast<uint8_t>(items.size()));
  for (const ReadItem& item : items) PutReadItem(out, item);
}

std::string BuildReadJob(uint16_t pdu_ref, std::span<const ReadItem> items) {
  std::string pdu;
  AppendReadJob(pdu_ref, items, &pdu);
  return pdu;
}

ReadItem AreaReadItem(uint8_t area, uint16_t db_number, uint32_t start, uint16_t count) {
  ReadItem item;
  item.area = area;
  item.count = count;
  if (IsCounterOrTimerArea(area)) {
    // Counters and timers are counted and numbered, not addressed by bit.
    item.transport_size = CounterTimerTransportSize(area);
    item.address = start;
  } else {
    item.db_number = area == kAreaDataBlock ? db_number : 0;
    item.address = start * 8;
  }
  return item;
}

size_t ReadJobSize(size_t item_count) { return DROVIK_READ_REQUEST_BYTES(item_count); }

size_t ReadItemDataSize(const ReadItem& item) {
  return DROVIK_READ_ITEM_DATA_BYTES(item.area, size_t{item.count});
}

size_t ReadReplySize(std::span<const ReadItem> items) {
  size_t size = DROVIK_READ_REPLY_HEADER_BYTES;
  for (size_t i = 0; i < items.size(); ++i) {
    size += DROVIK_READ_REPLY_ITEM_BYTES(ReadItemDataSize(items[i]), i + 1 == items.size());
  }
  return size;
}

namespace {

// Sizes whose length field counts bits rather than bytes.
bool LengthInBits(uint8_t transport_size) {
  return transport_size == kDataTsBit || transport_size == kDataTsByte ||
         transport_size == kDataTsInteger;
}

}  // namespace

void PutItemData(std::string* dst, const ItemData& item, bool last) {
  if (item.return_code != kItemSuccess) {
    PutU8(dst, item.return_code);
    PutU8(dst, kDataTsNull);
    PutU16(dst, 0);
    return;
  }
  PutU8(dst, item.return_code);
  PutU8(dst, item.transport_size);
  size_t n = item.data.size();
  // A bit item carries one byte per bit with the length in bits; BYTE and INTEGER count bits.
  size_t length = n;
  if (item.transport_size != kDataTsBit && LengthInBits(item.transport_size)) length = n * 8;
  PutU16(dst, static_cast<uint16_t>(length));
  dst->append(item.data);
  if (n % 2 == 1 && !last) PutU8(dst, 0);
}

Fault GetItemData(std::string_view* in, bool last, ItemData* item) {
  ItemData out;
  uint16_t length;
  if (!GetU8(in, &out.return_code) || !GetU8(in, &out.transport_size) || !GetU16(in, &length)) {
    return Fault::kTruncated;
  }
  const bool failed = out.return_code != kItemSuccess;
  size_t n = length;
  if (out.transport_size == kDataTsBit) {
    n = length;  // one byte per bit
  } else if (LengthInBits(out.transport_size)) {
    if (length % 8 != 0) return Fault::kS7ItemLength;
    n = length / 8;
  } else if (!failed && out.transport_size != kDataTsNull && out.transport_size != kDataTsReal &&
             out.transport_size != kDataTsOctet) {
    return Fault::kS7TransportSize;
  }
  // A failed item's return code is what counts, whatever its size and length say; what it
  // carries is passed over (its length counted in bytes where the size has no unit of its own),
  // so that the items after it are found where they are.
  std::string_view data;
  if (!GetBytes(in, n, &data)) return Fault::kS7ItemLength;
  if (n % 2 == 1 && !last) {
    std::string_view fill;
    if (!GetBytes(in, 1, &fill)) return Fault::kS7ItemLength;
  }
  out.data = failed ? data.substr(0, 0) : data;
  *item = out;
  return Fault::kNone;
}

Fault ParseReadReplyItems(std::string_view param, std::string_view data, size_t item_count,
                          std::vector<ItemData>* items) {
  uint8_t function, count;
  if (!GetU8(&param, &function) || !GetU8(&param, &count)) return Fault::kS7Lengths;
  if (function != kFuncReadVar) return Fault::kS7Function;
  if (!param.empty()) return Fault::kS7Lengths;
  if (count != item_count) return Fault::kS7ItemCount;
  std::vector<ItemData> out(count);
  for (size_t i = 0; i < count; ++i) {
    Fault f = GetItemData(&data, i + 1 == count, &out[i]);
    if (f != Fault::kNone) return f;
  }
  if (!data.empty()) return Fault::kTrailingBytes;
  *items = std::move(out);
  return Fault::kNone;
}

}  // namespace drovik
