#include "output/read_lines.h"

#include "common/text.h"

namespace kelvarn {

std::string GetLine(const std::string& area_code, int32_t db_number, int32_t start, int32_t items,
                    int32_t size) {
  const bool data_block = area_code.starts_with('D');
  return "Get " + (data_block ? "DBase=" + IntToStr(db_number) + "," : std::string()) + area_code +
         ": Start=" + IntToStr(start) + ", Items=" + IntToStr(items) + ", Size=" + IntToStr(size);
}

std::string DumpLine(const uint8_t* bytes, int32_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string dump;
  for (int32_t i = 0; i < count; ++i) {
    dump += kHex[bytes[i] >> 4];
    dump += kHex[bytes[i] & 0x0F];
    dump += ' ';
  }
  if (dump.empty()) return dump;
  while (dump.size() < 40) dump += " ..";
  return "DMP " + dump;
}

}  // namespace kelvarn
