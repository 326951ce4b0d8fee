#include "plc/decode_entry.h"

#include <string_view>

#include "common/text.h"
#include "plc/entry_error.h"
#include "plc/real_text.h"

namespace kelvarn {
namespace {

enum class TWidth { None, Byte, Word, DoubleWord, Bit };

// True when `code` is one of the two-letter codes of a blank-separated list.
bool InCodeList(std::string_view code, std::string_view list) {
  for (size_t at = 0; at + 2 <= list.size(); at += 3) {
    if (list.substr(at, 2) == code) return true;
  }
  return false;
}

TWidth WidthOf(const std::string& area_code) {
  if (InCodeList(area_code, "EB AB MB DB")) return TWidth::Byte;
  if (InCodeList(area_code, "EW AW MW DW")) return TWidth::Word;
  if (InCodeList(area_code, "ED AD MD DD")) return TWidth::DoubleWord;
  if (InCodeList(Copy(area_code, 1, 2), "AX EX MX DX")) return TWidth::Bit;
  return TWidth::None;
}

// The value type from the keywords of the entry. A keyword counts only when a blank or the end of
// the text follows it; later columns win over earlier ones, so Real beats Bcd beats the integer
// keywords wherever they stand. A byte knows no Real and no DInt spelling.
std::string ValueType(TWidth width, const std::string& entry_text) {
  const std::string text = entry_text + " ";
  const std::string whole = width == TWidth::DoubleWord ? "DInt" : "Int";
  const bool wide = width != TWidth::Byte;
  std::string type = whole;
  if (Contains(text, ";Int ")) type = whole;
  if (wide && (Contains(text, ";DInt ") || Contains(text, ";Dint "))) type = whole;
  if (Contains(text, ";Bcd ")) type = "Bcd";
  if (wide && Contains(text, ";Real ")) type = "Real";
  return type;
}

// The two hexadecimal digits of byte k (from 0) in the dump; shorter when the dump ends early.
std::string HexPair(const std::string& dump, int k) { return Copy(dump, 3 * k + 1, 2); }

// The value of byte k, from its digits in the dump.
int64_t ByteValue(const std::string& dump, int k) { return HexToInt("00" + HexPair(dump, k)); }

// The first `count` bytes' digits read as one decimal number; -1 when any of them is a letter.
int64_t BcdValue(const std::string& dump, int count) {
  std::string digits;
  for (int k = 0; k < count; ++k) digits += HexPair(dump, k);
  if (digits.size() != static_cast<size_t>(2 * count)) return -1;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string DbPrefix(const std::string& area_code, int32_t db_number) {
  if (area_code.empty() || area_code[0] != 'D') return std::string();
  return "DB" + IntToStr(db_number) + ".DB";
}

// The entry text before its first ";", or all of it.
std::string NamePart(const std::string& entry_text) {
  const int semicolon = Pos(";", entry_text);
  return semicolon > 0 ? entry_text.substr(0, semicolon - 1) : entry_text;
}

TChannel DecodeBit(const TRunContext& ctx, int32_t db_number) {
  TChannel channel;
  const std::string& text = ctx.EntryText;
  std::string name = NamePart(text);
  if (ctx.BitNumber < 0 || ctx.BitNumber > 7) {
    channel.Error = "Bit number must be 0 to 7 (" + name + ")";
    return channel;
  }
  channel.Value = ((ByteValue(ctx.DumpHex, 0) >> ctx.BitNumber) & 1) != 0 ? "1" : "0";
  const int semicolon = Pos(";", text);
  channel.Unit = semicolon > 0 ? Copy(text, semicolon + 1, 99) : "State";
  if (ctx.AreaCode[0] == 'D') {
    name = DbPrefix(ctx.AreaCode, db_number) + Copy(name, 2, 99);
  } else if (name.size() >= 2 && name[1] == 'X') {
    // The channel shows the usual bit address, M10.3 rather than MX10.3.
    name.erase(1, 1);
  }
  channel.Name = name;
  return channel;
}

// The value text of a byte, word or double word of the given type; empty for a word typed Real.
std::string WholeValueText(TWidth width, const std::string& type, const std::string& dump,
                           const uint8_t* bytes) {
  const int count = width == TWidth::Byte ? 1 : width == TWidth::Word ? 2 : 4;
  if (type == "Bcd") return IntToStr(BcdValue(dump, count));
  if (type == "Real") return width == TWidth::DoubleWord ? RealBitsText(PlcRealBits(bytes)) : "";
  uint32_t value = 0;
  for (int k = 0; k < count; ++k) value = value << 8 | static_cast<uint32_t>(ByteValue(dump, k));
  if (width == TWidth::DoubleWord) return IntToStr(static_cast<int32_t>(value));
  return IntToStr(value);
}

}  // namespace

TChannel DecodeChannel(const TRunContext& ctx, const uint8_t* read_buffer, int32_t db_number) {
  const TWidth width = WidthOf(ctx.AreaCode);
  if (width == TWidth::Bit) return DecodeBit(ctx, db_number);
  TChannel channel;
  const std::string& text = ctx.EntryText;
  if (width == TWidth::None) {
    channel.Error = "Area code cannot be decoded (" + NamePart(text) + ")";
    return channel;
  }
  const std::string type = ValueType(width, text);
  if (width == TWidth::Word && type == "Real") {
    channel.Error = "Real needs a double word (" + NamePart(text) + ")";
    return channel;
  }
  channel.Value = WholeValueText(width, type, ctx.DumpHex, read_buffer);
  channel.Kind = type == "Real" ? TValueKind::Real : TValueKind::Whole;

  std::string name = text;
  channel.Unit = type;
  const int semicolon = Pos(";", text);
  if (semicolon > 0) {
    channel.Unit = Copy(text, semicolon + 1, 99);
    name = text.substr(0, semicolon - 1);
  }
  const int unit_end = Pos(";", channel.Unit);
  if (unit_end > 0) channel.Unit.resize(unit_end - 1);
  // A data block entry reads D<width><address>; the prefix gives back DB<n>.DB<width><address>.
  if (db_number != -1) name = Copy(name, 2, 99);
  channel.Name = DbPrefix(ctx.AreaCode, db_number) + name;
  return channel;
}

void DecodeEntry(TRunContext& ctx, const uint8_t* read_buffer, int32_t db_number) {
  const TChannel channel = DecodeChannel(ctx, read_buffer, db_number);
  if (!channel.Error.empty()) {
    ReportEntryError(ctx, channel.Error);
    return;
  }
  EmitChannel(ctx, channel.Name, channel.Value, channel.Unit, channel.Kind);
}

}  // namespace kelvarn
