#include "plc/entry_address.h"

#include <string_view>

#include "common/text.h"

namespace kelvarn {
namespace {

// True when `code` is one of the two-letter codes of a blank-separated list.
bool InCodeList(std::string_view code, std::string_view list) {
  for (size_t at = 0; at + 2 <= list.size(); at += 3) {
    if (list.substr(at, 2) == code) return true;
  }
  return false;
}

bool IsDataBlockSlot(const std::string& slot) {
  return slot.size() >= 3 && slot.compare(0, 2, "DB") == 0 &&
         Contains("1234567890", slot.substr(2, 1));
}

// Start address and bit number from the text before the first ":" (from its third character).
// The start is 0 unless the text gives one; the bit number changes only when a "." is there.
bool ParseStartAndBit(const std::string& slot, TEntryAddress* entry, TAddressCarry* carry) {
  const int colon = Pos(":", slot);
  const std::string address = Copy(colon > 0 ? slot.substr(0, colon - 1) : std::string(), 3);
  entry->Start = 0;
  const int dot = Pos(".", address);
  if (dot == 0) return ParseDecimal(address, &entry->Start);
  const bool start_ok = ParseDecimal(address.substr(0, dot - 1), &entry->Start);
  const bool bit_ok = ParseDecimal(Copy(address, dot + 1), &carry->BitNumber);
  return start_ok && bit_ok;
}

}  // namespace

int32_t TEntryAddress::Bytes() const {
  switch (Width) {
    case TEntryWidth::Byte:
    case TEntryWidth::Bit:  // a bit entry reads the byte that holds the bit
      return 1;
    case TEntryWidth::Word:
      return 2;
    case TEntryWidth::DoubleWord:
      return 4;
    default:
      return 0;
  }
}

std::string EntryNamePart(const std::string& entry_text) {
  return entry_text.substr(0, entry_text.find(';'));
}

TEntryWidth WidthOfAreaCode(const std::string& area_code) {
  if (InCodeList(area_code, "EB AB MB DB")) return TEntryWidth::Byte;
  if (InCodeList(area_code, "EW AW MW DW")) return TEntryWidth::Word;
  if (InCodeList(area_code, "ED AD MD DD")) return TEntryWidth::DoubleWord;
  if (InCodeList(area_code, "AX EX MX DX")) return TEntryWidth::Bit;
  return TEntryWidth::None;
}

TEntryAddress ParseEntryAddress(const std::string& slot, TAddressCarry* carry) {
  TEntryAddress entry;
  entry.OriginalText = slot;
  std::string text = slot;
  bool valid = true;
  if (IsDataBlockSlot(slot)) {
    const int dot = Pos(".", slot);
    const std::string digits = dot > 0 ? Copy(slot, 3, dot - 3) : Copy(slot, 3);
    valid = ParseDecimal(digits, &carry->DbNumber);
    // DB10.DBW2: ... becomes DW2: ... (the "DB" after the dot is dropped).
    text = "D" + (dot > 0 ? Copy(slot, dot + 3) : std::string());
  }
  entry.EntryText = text;
  entry.AreaCode = Copy(text, 1, 2);
  entry.Area = entry.AreaCode.empty() ? '\0' : entry.AreaCode[0];
  valid = ParseStartAndBit(text, &entry, carry) && valid;
  entry.BitNumber = carry->BitNumber;
  entry.DbNumber = entry.Area == 'D' ? carry->DbNumber : -1;
  entry.Width = WidthOfAreaCode(entry.AreaCode);
  entry.Valid = valid;
  return entry;
}

std::vector<TEntryAddress> ParseEntryAddresses(const TEntryTable& table) {
  std::vector<TEntryAddress> entries;
  TAddressCarry carry;
  for (int i = 0; i < kEntriesRead && table[i] != kEmptySlot; ++i) {
    entries.push_back(ParseEntryAddress(table[i], &carry));
  }
  return entries;
}

}  // namespace kelvarn
