#include "plc/decode_entry.h"

#include <string_view>

#include "common/text.h"
#include "plc/real_text.h"

namespace kelvarn {
namespace {

// The first `count` bytes' hexadecimal digits read as one decimal number; -1 when any of them is
// a letter.
int64_t BcdValue(const uint8_t* bytes, int count) {
  int64_t value = 0;
  for (int k = 0; k < count; ++k) {
    for (const int digit : {bytes[k] >> 4, bytes[k] & 0x0F}) {
      if (digit > 9) return -1;
      value = value * 10 + digit;
    }
  }
  return value;
}

std::string DbPrefix(const TEntryAddress& entry) {
  if (entry.Area != 'D') return std::string();
  return "DB" + IntToStr(entry.DbNumber) + ".DB";
}

TChannel DecodeBit(const TEntryAddress& entry, const uint8_t* bytes) {
  TChannel channel;
  const std::string& text = entry.EntryText;
  std::string name = EntryNamePart(text);
  if (entry.BitNumber < 0 || entry.BitNumber > 7) {
    channel.Error = "Bit number must be 0 to 7 (" + name + ")";
    return channel;
  }
  channel.Value = ((bytes[0] >> entry.BitNumber) & 1) != 0 ? "1" : "0";
  channel.Number = channel.Value;
  channel.Limits = EntryThresholds(text);
  const int semicolon = Pos(";", text);
  channel.Unit = semicolon > 0 ? Copy(text, semicolon + 1, 99) : "State";
  if (entry.Area == 'D') {
    name = DbPrefix(entry) + Copy(name, 2, 99);
  } else if (name.size() >= 2 && name[1] == 'X') {
    // The channel shows the usual bit address, M10.3 rather than MX10.3.
    name.erase(1, 1);
  }
  channel.Name = name;
  return channel;
}

// The value text of a byte, word or double word of the given type; empty for a word typed Real.
std::string WholeValueText(TEntryWidth width, const std::string& type, const uint8_t* bytes) {
  const int count = width == TEntryWidth::Byte ? 1 : width == TEntryWidth::Word ? 2 : 4;
  if (type == "Bcd") return IntToStr(BcdValue(bytes, count));
  if (type == "Real")
    return width == TEntryWidth::DoubleWord ? RealBitsText(PlcRealBits(bytes)) : "";
  uint32_t value = 0;
  for (int k = 0; k < count; ++k) value = value << 8 | bytes[k];
  if (type == "Signed") {
    // Two's complement of the entry's own width: FF E7 is -25 as a word, 65511 unsigned.
    const int64_t span = int64_t{1} << (8 * count);
    return IntToStr(value >= span / 2 ? value - span : value);
  }
  if (type == "Unsigned") return IntToStr(value);
  if (width == TEntryWidth::DoubleWord) return IntToStr(static_cast<int32_t>(value));
  return IntToStr(value);
}

}  // namespace

// A keyword counts only when a blank or the end of the text follows it; later tests win over
// earlier ones, so Real beats Bcd beats Signed beats Unsigned beats the integer keywords wherever
// they stand.
std::string ValueType(TEntryWidth width, const std::string& entry_text) {
  const std::string text = entry_text + " ";
  const std::string whole = width == TEntryWidth::DoubleWord ? "DInt" : "Int";
  const bool wide = width != TEntryWidth::Byte;
  std::string type = whole;
  if (Contains(text, ";Int ")) type = whole;
  if (wide && (Contains(text, ";DInt ") || Contains(text, ";Dint "))) type = whole;
  if (Contains(text, ";Unsigned ")) type = "Unsigned";
  if (Contains(text, ";Signed ")) type = "Signed";
  if (Contains(text, ";Bcd ")) type = "Bcd";
  if (wide && Contains(text, ";Real ")) type = "Real";
  return type;
}

TChannel DecodeChannel(const TEntryAddress& entry, const uint8_t* bytes) {
  const TEntryWidth width = entry.Width;
  if (width == TEntryWidth::Bit) return DecodeBit(entry, bytes);
  TChannel channel;
  const std::string& text = entry.EntryText;
  if (width == TEntryWidth::None) {
    channel.Error = "Area code cannot be decoded (" + EntryNamePart(text) + ")";
    return channel;
  }
  const std::string type = ValueType(width, text);
  if (width == TEntryWidth::Word && type == "Real") {
    channel.Error = "Real needs a double word (" + EntryNamePart(text) + ")";
    return channel;
  }
  channel.Value = WholeValueText(width, type, bytes);
  channel.Kind = type == "Real" ? TValueKind::Real : TValueKind::Whole;
  channel.Number =
      channel.Kind == TValueKind::Real ? RealBitsNumber(PlcRealBits(bytes)) : channel.Value;
  channel.Limits = EntryThresholds(text);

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
  if (entry.Area == 'D') name = Copy(name, 2, 99);
  channel.Name = DbPrefix(entry) + name;
  return channel;
}

}  // namespace kelvarn
