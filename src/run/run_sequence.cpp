#include "run/run_sequence.h"

#include <memory>

#include "common/text.h"
#include "output/document.h"
#include "output/trace.h"
#include "plc/connect_plc.h"
#include "plc/entry_error.h"
#include "plc/read_area.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

constexpr int kEndPauseMs = 2000;

// Area codes by the number of bytes one read takes. Bit entries read the byte holding the bit.
int BytesForAreaCode(const std::string& code) {
  if (code.size() != 2) return 0;
  if (Contains("EB AB MB DB EX AX MX DX ", code + " ")) return 1;
  if (Contains("EW AW MW DW ", code + " ")) return 2;
  if (Contains("ED AD MD DD ", code + " ")) return 4;
  return 0;
}

std::string NamePart(const std::string& text) { return text.substr(0, text.find(';')); }

// Sets StartAddress and BitNumber from the slot's address; false when it is no number.
bool ParseEntryAddress(TRunContext& ctx, const std::string& slot) {
  const int colon = Pos(":", slot);
  const std::string address = Copy(colon > 0 ? slot.substr(0, colon - 1) : std::string(), 3);
  ctx.StartAddress = 0;
  const int dot = Pos(".", address);
  if (dot == 0) return ParseDecimal(address, &ctx.StartAddress);
  const bool start_ok = ParseDecimal(address.substr(0, dot - 1), &ctx.StartAddress);
  const bool bit_ok = ParseDecimal(Copy(address, dot + 1), &ctx.BitNumber);
  return start_ok && bit_ok;
}

void ReadEntry(TRunContext& ctx, int slot_index, int32_t* db_number) {
  std::string& slot = ctx.Entries[slot_index];
  const std::string original = slot;
  bool address_ok = true;
  if (slot.size() >= 3 && slot.compare(0, 2, "DB") == 0 &&
      Contains("1234567890", slot.substr(2, 1))) {
    const int dot = Pos(".", slot);
    const std::string digits = dot > 0 ? Copy(slot, 3, dot - 3) : Copy(slot, 3);
    address_ok = ParseDecimal(digits, db_number);
    // DB10.DBW2: ... becomes DW2: ... (the "DB" after the dot is dropped).
    slot = "D" + (dot > 0 ? Copy(slot, dot + 3) : std::string());
  }
  ctx.AreaCode = Copy(slot, 1, 2);
  ctx.EntryText = slot;
  address_ok = ParseEntryAddress(ctx, slot) && address_ok;

  if (!address_ok) {
    ReportEntryError(ctx, "Invalid address (" + NamePart(original) + ")");
    return;
  }
  // An area code of no known width names nothing to read.
  const int bytes = BytesForAreaCode(ctx.AreaCode);
  if (bytes > 0) ReadArea(ctx, ctx.StartAddress, bytes, bytes, *db_number);
}

// After the clock read raised an exception: take the client down and end at once.
void FatalEnd(TRunContext& ctx, std::unique_ptr<TS7Client>& client) {
  client->Disconnect();
  Trace(ctx, "SPS Ending Connection...");
  client.reset();
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
}

}  // namespace

std::string ShortenedParams(const TRunContext& ctx) {
  std::string text = ctx.Params;
  if (int at = Pos(" #", text); at > 0) text.resize(at - 1);
  if (int at = Pos(" (", text); at > 0) text.resize(at - 1);
  if (text.compare(0, 4, "(Par") == 0) text.clear();
  if (text.compare(0, 12, "Profiler.Prf") == 0) text = ctx.ProfileName + Copy(text, 13);
  return text;
}

std::string SummaryWord(const std::string& params) {
  const int blank = Pos(" ", params);
  const std::string word = Copy(params, blank > 0 ? blank + 1 : 1) + " ";
  return word.substr(0, word.find(' '));
}

void ReadEntries(TRunContext& ctx) {
  int32_t db_number = 0;
  for (int i = 0; i < kEntriesRead && ctx.Entries[i] != kEmptySlot; ++i) {
    ReadEntry(ctx, i, &db_number);
  }
}

void RunSequence(TRunContext& ctx) {
  if (ctx.IpText.empty() || ctx.RackText.empty() || ctx.SlotText.empty() ||
      !ParseDecimal(ctx.RackText, &ctx.Rack) || !ParseDecimal(ctx.SlotText, &ctx.Slot)) {
    ReportSetupError(ctx, "Error 1007: Profile Parameters invalid...");
    CloseTraceFile(ctx);
    return;
  }
  ctx.PlcAddress = ctx.IpText;
  Trace(ctx, "SNS " + ctx.ProgramName + " Ver " + ctx.Version + " / " + ctx.BuildDate);
  Trace(ctx, "SNS Params: " + ShortenedParams(ctx));
  Trace(ctx, "SNS IP=" + ctx.IpText + ",SPS=" + ctx.PlcType);
  Trace(ctx, "SPS Starting Connection...");

  auto client = std::make_unique<TS7Client>();
  ctx.Client = client.get();
  OpenDocument(ctx);
  const bool connected = ConnectPlc(ctx);
  if (connected) {
    if (ctx.PlcType != "LOGO!") {
      try {
        client->GetPlcDateTime(ctx.PlcClock);
      } catch (...) {
        ReportFatalError(ctx, "Error 1008: SPS Date/Time failed...");
        FatalEnd(ctx, client);
        return;
      }
      Trace(ctx, "PDU Date/Time: " + FormatClock(ctx.PlcClock));
    }
    ReadEntries(ctx);
    if (!ctx.ErrorSeen) {
      EmitSummary(ctx, "(SPS) " + ctx.Description + ": Values of " + SummaryWord(ctx.Params));
    }
    DisconnectPlc(ctx);
  }
  CloseDocument(ctx);
  Trace(ctx, "SPS Ending Connection...");
  client.reset();
  ctx.Client = nullptr;
  CloseTraceFile(ctx);
  if (!Contains(ctx.Params, "Profiler.Prf")) ctx.Os->Pause(kEndPauseMs);
}

}  // namespace kelvarn
