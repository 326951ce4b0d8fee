#include "prfcheck/connect_check.h"

#include <cstdio>
#include <vector>

#include "common/text.h"
#include "plc/connect_plc.h"
#include "plc/entry_scan.h"
#include "plc/error_text.h"
#include "plc/run_budget.h"
#include "plc/s7client.h"

namespace kelvarn {
namespace {

std::string Hex(const uint8_t* bytes, int count) {
  std::string text;
  char pair[4];
  for (int i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    if (i > 0) text += ' ';
    text += pair;
  }
  return text;
}

std::string TsapHex(const std::string& text) {
  char hex[8];
  const uint16_t tsap = TsapFromText(text);
  std::snprintf(hex, sizeof hex, "%02X.%02X", tsap >> 8, tsap & 0xFF);
  return hex;
}

// Connects as the sensor does, telling in the report how it goes. Returns the library's result
// of the last connect call.
int Connect(TRunContext& ctx, std::string* report) {
  if (ConnectsByTsap(ctx)) {
    *report += "Connecting to " + ctx.PlcAddress + " by TSAPs: local " +
               TsapHex(ctx.LocalTsapText) + ", remote " + TsapHex(ctx.RemoteTsapText) + "\n";
  } else {
    *report += "Connecting to " + ctx.PlcAddress + ", rack " + IntToStr(ctx.Rack) + ", slot " +
               IntToStr(ctx.Slot) + ", connection type " + ConnectionTypeName(ctx.ConnType) + "\n";
  }
  return ConnectPlc(ctx, [&](TConnectStep step, int last_result) {
    if (step != TConnectStep::Retrying) return;
    *report += "  first attempt failed (" + Trim(ErrorText(last_result)) +
               "); trying once more after 2 s, as the sensor does\n";
  });
}

void ReportClock(TRunContext& ctx, TS7Client& client, TConnectCheck* check) {
  if (ctx.PlcType == "LOGO!") {
    check->Report += "Controller clock: not read (the sensor reads no clock from a LOGO! module)\n";
    return;
  }
  double clock = 0;
  int result = 0;
  try {
    result = client.GetPlcDateTime(clock);
  } catch (...) {
    check->Report +=
        "Controller clock: the read failed outright; the sensor ends the scan with "
        "Error 1008 (SPS Date/Time failed...)\n";
    check->Failed = true;
    return;
  }
  if (result != 0) {
    check->Report += "Controller clock: not available (" + Trim(ErrorText(result)) +
                     "); the sensor's trace shows 30.12.99 00:00 and the scan goes on\n";
    return;
  }
  check->Report += "Controller clock: " + FormatClock(clock) + "\n";
}

// One entry's outcome; false when it gives no channel.
bool ReportEntry(const TCheckedEntry& entry, const TEntryRead& read, std::string* report) {
  const TEntryAddress& address = entry.Address;
  *report += "  line " + IntToStr(entry.Line) + ": " + AddressPart(address.OriginalText) + ": ";
  if (!address.Valid) {
    *report += "not read: invalid address\n";
    return false;
  }
  if (!address.IsRead()) {
    *report += "not read: no area code the sensor reads\n";
    return false;
  }
  if (read.OutOfTime) {
    *report += std::string("not read: ") + kBudgetUsedUpText + "\n";
    return false;
  }
  if (!read.Done) {
    *report += "not read\n";
    return false;
  }
  if (read.Code != 0) {
    *report += "error: " + Trim(ErrorText(read.Code)) + "\n";
    return false;
  }
  const TChannel channel = DecodeChannel(address, read.Bytes.data());
  *report += "bytes " + Hex(read.Bytes.data(), address.Bytes());
  if (!channel.Error.empty()) {
    *report += ", no channel: " + channel.Error + "\n";
    return false;
  }
  *report += " = " + channel.Value + (channel.Unit.empty() ? "" : " " + channel.Unit) + "\n";
  return true;
}

}  // namespace

TConnectCheck ConnectAndRead(TProfileCheck& check, TPlatform& os) {
  TConnectCheck result;
  TRunContext& ctx = *check.Ctx;
  ctx.Os = &os;
  if (!TakeControllerHeader(ctx)) {
    result.Report = "Not connected: the sensor stops with Error 1007 before it connects.\n";
    result.Failed = true;
    return result;
  }
  TS7Client client;
  ctx.Client = &client;
  ctx.RunStart = std::chrono::steady_clock::now();
  const int connected = Connect(ctx, &result.Report);
  if (connected != 0) {
    result.Report += "Connection failed: " + Trim(ErrorText(connected)) + "\n";
    result.Failed = true;
    ctx.Client = nullptr;
    return result;
  }
  result.Report += "Connected. PDU: requested " + IntToStr(client.PduRequested()) +
                   ", negotiated " + IntToStr(client.PduNegotiated()) + "\n";
  ReportClock(ctx, client, &result);

  // With a parameter line, the entries that line reads; else every entry.
  const std::vector<TCheckedEntry>& entries = check.Line ? check.Line->Entries : check.Entries;
  std::vector<TEntryAddress> addresses;
  for (const TCheckedEntry& entry : entries) addresses.push_back(entry.Address);
  const std::vector<TEntryRead> reads = ReadEntryOutcomes(ctx, addresses, TReadMode::Packed);
  client.Disconnect();
  ctx.Client = nullptr;

  result.Report += std::string(check.Line ? "Entries of the parameter line" : "Entries") +
                   " read once, packed as the scan reads them: " + IntToStr(entries.size()) + "\n";
  int failed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!ReportEntry(entries[i], reads[i], &result.Report)) ++failed;
  }
  if (failed > 0) {
    result.Report += IntToStr(failed) + " of " + IntToStr(entries.size()) +
                     " entries give no channel; one failed entry puts the whole sensor into the "
                     "error state.\n";
    result.Failed = true;
  } else {
    result.Report += "Every entry gives its channel.\n";
  }
  return result;
}

}  // namespace kelvarn
