#include "profile/entry_spec_parser.h"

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
bool ParseStartAndBit(const std::string& text, TEntrySpec* spec, TAddressCarry* carry) {
  const int colon = Pos(":", text);
  const std::string address = Copy(colon > 0 ? text.substr(0, colon - 1) : std::string(), 3);
  spec->Start = 0;
  const int dot = Pos(".", address);
  if (dot == 0) return ParseDecimal(address, &spec->Start);
  const bool start_ok = ParseDecimal(address.substr(0, dot - 1), &spec->Start);
  const bool bit_ok = ParseDecimal(Copy(address, dot + 1), &carry->BitNumber);
  return start_ok && bit_ok;
}

// Area, data block, start, bit and width; the data-block rewrite of the entry text.
void ParseAddress(const std::string& slot, TEntrySpec* spec, TAddressCarry* carry) {
  std::string text = slot;
  bool valid = true;
  if (IsDataBlockSlot(slot)) {
    const int dot = Pos(".", slot);
    const std::string digits = dot > 0 ? Copy(slot, 3, dot - 3) : Copy(slot, 3);
    valid = ParseDecimal(digits, &carry->DbNumber);
    // DB10.DBW2: ... becomes DW2: ... (the "DB" after the dot is dropped).
    text = "D" + (dot > 0 ? Copy(slot, dot + 3) : std::string());
  }
  spec->EntryText = text;
  spec->AreaCode = Copy(text, 1, 2);
  spec->Area = spec->AreaCode.empty() ? '\0' : spec->AreaCode[0];
  valid = ParseStartAndBit(text, spec, carry) && valid;
  spec->BitNumber = carry->BitNumber;
  spec->DbNumber = spec->Area == 'D' ? carry->DbNumber : -1;
  spec->Width = WidthOfAreaCode(spec->AreaCode);
  spec->Valid = valid;
  spec->Bytes = WidthBytes(spec->Width);
}

std::string DbPrefix(const TEntrySpec& spec) {
  if (spec.Area != 'D') return std::string();
  return "DB" + IntToStr(spec.DbNumber) + ".DB";
}

// A bit's channel: the usual bit address as its name (M10.3 rather than MX10.3), and everything
// after the first ";" as its unit, "State" without one.
void NameBit(TEntrySpec* spec) {
  const std::string& text = spec->EntryText;
  std::string name = EntryNamePart(text);
  if (spec->BitNumber < 0 || spec->BitNumber > 7) {
    spec->ShapeError = TReadingError::BitNumber;
    spec->ShapeErrorText = "Bit number must be 0 to 7 (" + name + ")";
  }
  const int semicolon = Pos(";", text);
  spec->Unit = semicolon > 0 ? Copy(text, semicolon + 1, 99) : "State";
  if (spec->Area == 'D') {
    name = DbPrefix(*spec) + Copy(name, 2, 99);
  } else if (name.size() >= 2 && name[1] == 'X') {
    name.erase(1, 1);
  }
  spec->ChannelName = name;
}

// A byte, word or double word: its type from the type words, its unit the field after the first
// ";" (the type's name without one), its name the text before it.
void NameValue(TEntrySpec* spec) {
  const std::string& text = spec->EntryText;
  spec->Type = &EntryValueType(spec->Width, text);
  if (!spec->Type->DecodesWidth(spec->Width)) {
    spec->ShapeError = TReadingError::WrongWidth;
    spec->ShapeErrorText =
        std::string(spec->Type->WrongWidthText) + " (" + EntryNamePart(text) + ")";
  }
  std::string name = text;
  spec->Unit = spec->Type->NameOn(spec->Width);
  const int semicolon = Pos(";", text);
  if (semicolon > 0) {
    spec->Unit = Copy(text, semicolon + 1, 99);
    name = text.substr(0, semicolon - 1);
  }
  const int unit_end = Pos(";", spec->Unit);
  if (unit_end > 0) spec->Unit.resize(unit_end - 1);
  // A data block entry reads D<width><address>; the prefix gives back DB<n>.DB<width><address>.
  if (spec->Area == 'D') name = Copy(name, 2, 99);
  spec->ChannelName = DbPrefix(*spec) + name;
}

}  // namespace

std::string EntryNamePart(const std::string& entry_text) {
  return entry_text.substr(0, entry_text.find(';'));
}

std::string AddressPart(const std::string& entry_text) {
  return Trim(entry_text.substr(0, entry_text.find(':')));
}

TEntryWidth WidthOfAreaCode(const std::string& area_code) {
  if (InCodeList(area_code, "EB AB MB DB")) return TEntryWidth::Byte;
  if (InCodeList(area_code, "EW AW MW DW")) return TEntryWidth::Word;
  if (InCodeList(area_code, "ED AD MD DD")) return TEntryWidth::DoubleWord;
  if (InCodeList(area_code, "AX EX MX DX")) return TEntryWidth::Bit;
  return TEntryWidth::None;
}

TEntrySpec ParseEntrySpec(const std::string& slot, TAddressCarry* carry) {
  TEntrySpec spec;
  spec.OriginalText = slot;
  spec.NamePart = EntryNamePart(slot);
  spec.Address = AddressPart(slot);
  ParseAddress(slot, &spec, carry);
  if (spec.Width == TEntryWidth::None) return spec;
  if (spec.Width == TEntryWidth::Bit) {
    NameBit(&spec);
  } else {
    NameValue(&spec);
  }
  spec.Limits = EntryThresholds(spec.EntryText);
  return spec;
}

std::vector<TEntrySpec> ParseEntrySpecs(const TEntryTable& table) {
  std::vector<TEntrySpec> specs;
  TAddressCarry carry;
  for (int i = 0; i < kEntriesRead && table[i] != kEmptySlot; ++i) {
    specs.push_back(ParseEntrySpec(table[i], &carry));
  }
  return specs;
}

}  // namespace kelvarn
