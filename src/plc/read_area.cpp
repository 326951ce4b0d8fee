#include "plc/read_area.h"

#include "common/text.h"
#include "output/trace.h"
#include "plc/check_result.h"
#include "plc/decode_entry.h"
#include "plc/s7client.h"

namespace kelvarn {

std::string GetLine(const TEntryAddress& entry) {
  const bool data_block = entry.Area == 'D';
  const std::string bytes = IntToStr(entry.Bytes());
  return "Get " + (data_block ? "DBase=" + IntToStr(entry.DbNumber) + "," : std::string()) +
         entry.AreaCode + ": Start=" + IntToStr(entry.Start) + ", Items=" + bytes +
         ", Size=" + bytes;
}

int ReadEntryBytes(TRunContext& ctx, const TEntryAddress& entry, uint8_t* buffer) {
  TS7Client& client = *ctx.Client;
  switch (entry.Area) {
    case 'E':
      return client.EBRead(entry.Start, entry.Bytes(), buffer);
    case 'A':
      return client.ABRead(entry.Start, entry.Bytes(), buffer);
    case 'M':
      return client.MBRead(entry.Start, entry.Bytes(), buffer);
    default:
      return client.DBRead(entry.DbNumber, entry.Start, entry.Bytes(), buffer);
  }
}

void ShowEntryRead(TRunContext& ctx, const TEntryAddress& entry, int code, const uint8_t* bytes) {
  if (!CheckResult(ctx, code, entry.AreaCode + "-Read")) return;
  DumpBytes(ctx, bytes, entry.Bytes());
  DecodeEntry(ctx, entry, bytes);
}

void DumpBytes(TRunContext& ctx, const uint8_t* bytes, int32_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string dump;
  for (int32_t i = 0; i < count; ++i) {
    dump += kHex[bytes[i] >> 4];
    dump += kHex[bytes[i] & 0x0F];
    dump += ' ';
  }
  if (!dump.empty()) {
    while (dump.size() < 40) dump += " ..";
    Trace(ctx, "DMP " + dump);
  }
  ctx.DumpHex = dump;
}

}  // namespace kelvarn
