#include "prfcheck/connect_check.h"

#include <vector>

#include "common/run_budget.h"
#include "common/text.h"
#include "plc/connect_plc.h"
#include "plc/entry_scan.h"
#include "plc/error_text.h"
#include "plc/s7client.h"
#include "values/channel.h"

namespace kelvarn {
namespace {

// Connects as the sensor does, telling in the report how it goes. Returns the library's result
// of the last connect call.
int Connect(TS7Client& client, TPlatform& os, const TConnection& connection, std::string* report) {
  if (connection.ByTsap) {
    *report += "Connecting to " + connection.Address + " by TSAPs: local " +
               TsapShown(connection.LocalTsapText) + ", remote " +
               TsapShown(connection.RemoteTsapText) + "\n";
  } else {
    *report += "Connecting to " + connection.Address + ", rack " + IntToStr(connection.Rack) +
               ", slot " + IntToStr(connection.Slot) + ", connection type " +
               ConnectionTypeName(connection.ConnType) + "\n";
  }
  return ConnectPlc(client, os, connection, [&](TConnectStep step, int last_result) {
    if (step != TConnectStep::Retrying) return;
    *report += "  first attempt failed (" + Trim(ErrorText(last_result)) +
               "); trying once more after 2 s, as the sensor does\n";
  });
}

// Reads the controller clock as the sensor does and reports it; gives the context the entries'
// ages are told against.
TDecodeContext ReportClock(const TConnection& connection, TS7Client& client, TConnectCheck* check) {
  if (connection.ByTsap) {
    check->Report += "Controller clock: not read (the sensor reads no clock from a LOGO! module)\n";
    return NoClockContext();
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
    return ClockReadContext(-1, 0);
  }
  if (result != 0) {
    check->Report += "Controller clock: not available (" + Trim(ErrorText(result)) +
                     "); the sensor's trace shows 30.12.99 00:00 and the scan goes on\n";
    return ClockReadContext(result, 0);
  }
  check->Report += "Controller clock: " + FormatClock(clock) + "\n";
  return ClockReadContext(result, clock);
}

// One entry's outcome; false when it gives no channel.
bool ReportEntry(const TCheckedEntry& entry, const TReading& reading, std::string* report) {
  const TParsedEntry& address = entry.Parsed;
  *report += "  line " + IntToStr(entry.Line) + ": " + address.Address + ": ";
  if (!address.Valid) {
    *report += "not read: invalid address\n";
    return false;
  }
  if (!address.IsRead()) {
    *report += "not read: no area code the sensor reads\n";
    return false;
  }
  switch (reading.Error) {
    case TReadingError::OutOfTime:
      *report += std::string("not read: ") + kBudgetUsedUpText + "\n";
      return false;
    case TReadingError::Library:
      *report += "error: " + Trim(ErrorText(reading.Code)) + "\n";
      return false;
    case TReadingError::ReconnectFailed:
      *report += "error: " + ReconnectFailedText(reading.Code) + "\n";
      return false;
    default:
      break;
  }
  *report += "bytes " + HexBytes(reading.Bytes);
  if (!reading.HasValue()) {
    *report += ", no channel: " + ReadingErrorText(address, reading) + "\n";
    return false;
  }
  const TChannel channel = MakeChannel(address, reading);
  // A text is shown in quotes: only the Nagios dialect shows it, as a long-text line.
  const std::string value = reading.Value.Form == TValueForm::Text
                                ? "\"" + channel.Value + "\" (a text: Nagios long text only)"
                                : channel.Value;
  *report += " = " + value + (channel.Unit.empty() ? "" : " " + channel.Unit) + "\n";
  return true;
}

}  // namespace

TConnectCheck ConnectAndRead(TProfileCheck& check, TPlatform& os) {
  TConnectCheck result;
  TConnection connection;
  if (!ProfileConnection(*check.Profile, &connection)) {
    result.Report = "Not connected: the sensor stops with Error 1007 before it connects.\n";
    result.Failed = true;
    return result;
  }
  const TRunBudget budget(os, os.SteadyNow(), kRunBudget);
  TS7Client client;
  const int connected = Connect(client, os, connection, &result.Report);
  if (connected != 0) {
    result.Report += "Connection failed: " + Trim(ErrorText(connected)) + "\n";
    result.Failed = true;
    return result;
  }
  result.Report += "Connected. PDU: requested " + IntToStr(client.PduRequested()) +
                   ", negotiated " + IntToStr(client.PduNegotiated()) + "\n";
  const TDecodeContext context = ReportClock(connection, client, &result);

  // With a parameter line, the entries that line reads; else every entry.
  const std::vector<TCheckedEntry>& entries = check.Line ? check.Line->Entries : check.Entries;
  std::vector<TParsedEntry> parsed_entries;
  for (const TCheckedEntry& entry : entries) parsed_entries.push_back(entry.Parsed);
  const std::vector<TReading> readings = ReadEntryReadings(client, budget, parsed_entries, context);
  client.Disconnect();

  result.Report += std::string(check.Line ? "Entries of the parameter line" : "Entries") +
                   " read once, packed as the scan reads them: " + IntToStr(entries.size()) + "\n";
  int failed = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!ReportEntry(entries[i], readings[i], &result.Report)) ++failed;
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
