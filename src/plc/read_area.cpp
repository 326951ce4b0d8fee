#include "plc/read_area.h"

#include <array>

#include "common/text.h"
#include "output/trace.h"
#include "plc/check_result.h"
#include "plc/decode_entry.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

constexpr int32_t kReadBufferSize = 256;

int ReadFromArea(TRunContext& ctx, int32_t start, int32_t item_count, int32_t db_number,
                 uint8_t* buffer) {
  TS7Client& client = *ctx.Client;
  switch (ctx.AreaCode.empty() ? '\0' : ctx.AreaCode[0]) {
    case 'E':
      return client.EBRead(start, item_count, buffer);
    case 'A':
      return client.ABRead(start, item_count, buffer);
    case 'M':
      return client.MBRead(start, item_count, buffer);
    default:
      return client.DBRead(db_number, start, item_count, buffer);
  }
}

}  // namespace

void ReadArea(TRunContext& ctx, int32_t start, int32_t item_count, int32_t size,
              int32_t db_number) {
  const bool data_block = !ctx.AreaCode.empty() && ctx.AreaCode[0] == 'D';
  if (!data_block) db_number = -1;
  Trace(ctx, "Get " + (data_block ? "DBase=" + IntToStr(db_number) + "," : std::string()) +
                 ctx.AreaCode + ": Start=" + IntToStr(start) + ", Items=" + IntToStr(item_count) +
                 ", Size=" + IntToStr(size));

  std::array<uint8_t, kReadBufferSize> buffer{};
  // The buffer bounds every read and dump; the run asks for at most 4 bytes.
  if (item_count > kReadBufferSize) item_count = kReadBufferSize;
  if (size > kReadBufferSize) size = kReadBufferSize;
  const int result = ReadFromArea(ctx, start, item_count, db_number, buffer.data());
  if (!CheckResult(ctx, result, ctx.AreaCode + "-Read")) return;
  DumpBytes(ctx, buffer.data(), size);
  DecodeEntry(ctx, buffer.data(), db_number);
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
