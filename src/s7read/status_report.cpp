#include "s7read/status_report.h"

#include <cstdio>
#include <string_view>

#include "common/text.h"
#include "plc/diag_event_text.h"
#include "plc/error_text.h"
#include "plc/system_status.h"

namespace kelvarn {
namespace {

// One list read into *block, or the line that says why it is not there.
struct TListRead {
  bool Ok = false;
  std::string Block;
  std::string Why;  // "not available (error 0x6D401): CPU : ..." when not Ok
};

TListRead ReadList(TS7Client& client, int list_id, int index) {
  TListRead read;
  std::vector<char> buffer(DROVIK_MAX_LIST_BYTES);
  int32_t size = static_cast<int32_t>(buffer.size());
  const int rc = client.ReadSZL(list_id, index, buffer.data(), &size);
  if (rc != 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%X", rc);
    read.Why = "not available (error " + std::string(code) + "): " + Trim(ErrorText(rc));
    return read;
  }
  read.Ok = true;
  read.Block.assign(buffer.data(), static_cast<size_t>(size));
  return read;
}

std::string Hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

// A text the controller sent, fit to be shown.
std::string Shown(const std::string& text) { return PrintableText(text); }

void AddState(TS7Client& client, std::vector<std::string>* lines) {
  const TListRead read = ReadList(client, 0x0424, 0);
  TOperatingState state;
  std::string error;
  if (!read.Ok) {
    lines->push_back("Operating state: " + read.Why);
  } else if (!DecodeOperatingState(read.Block, &state, &error)) {
    lines->push_back("Operating state: cannot be read: " + error);
  } else {
    lines->push_back(std::string("Operating state: ") + StateText(state.State) + " (mode " +
                     ModeText(state.Mode) + ", before it " + ModeText(state.PreviousMode) + ")");
    lines->push_back("Last change: " + DiagEventText(state.EventId) + " (event 0x" +
                     Hex4(state.EventId) + ")");
  }
}

void AddProtection(TS7Client& client, std::vector<std::string>* lines) {
  const TListRead read = ReadList(client, 0x0132, 4);
  TProtection p;
  std::string error;
  if (!read.Ok || !DecodeProtection(read.Block, &p, &error)) {
    const std::string why = read.Ok ? "cannot be read: " + error : read.Why;
    lines->push_back("Mode switch and protection: " + why);
    return;
  }
  lines->push_back(std::string("Mode switch: ") + ModeSwitchText(p.ModeSwitch));
  lines->push_back("Protection: level " + std::to_string(p.Level) + " (assigned " +
                   std::to_string(p.AssignedLevel) + ", key switch " +
                   std::to_string(p.KeySwitchLevel) + ")");
  lines->push_back(p.ChecksumsValid ? "Checksums: hardware " + Hex4(p.Checksums[0]) + " " +
                                          Hex4(p.Checksums[1]) + ", program " +
                                          Hex4(p.Checksums[2]) + " " + Hex4(p.Checksums[3])
                                    : "Checksums: not valid");
}

void AddLeds(TS7Client& client, std::vector<std::string>* lines) {
  const TListRead read = ReadList(client, 0x0074, 0);
  std::vector<TLed> leds;
  std::string error;
  if (!read.Ok || !DecodeLeds(read.Block, &leds, &error)) {
    lines->push_back("LEDs: " + (read.Ok ? "cannot be read: " + error : read.Why));
    return;
  }
  std::string all;
  for (const TLed& led : leds) {
    const char* how = led.Flashing == 1   ? "flashing"
                      : led.Flashing == 2 ? "flashing slowly"
                      : led.On            ? "on"
                                          : "off";
    all += (all.empty() ? "" : ", ") + LedName(led.Id) + " " + how;
  }
  lines->push_back("LEDs: " + (all.empty() ? std::string("none") : all));
  std::string faults;
  for (const TLed& led : LitFaultLeds(leds))
    faults += (faults.empty() ? "" : ", ") + LedName(led.Id);
  lines->push_back("Fault LEDs: " + (faults.empty() ? std::string("none lit") : faults));
}

void AddConnections(TS7Client& client, std::vector<std::string>* lines) {
  const TListRead status_read = ReadList(client, 0x0132, 1);
  TConnectionStatus status;
  std::string error;
  if (!status_read.Ok || !DecodeConnectionStatus(status_read.Block, &status, &error)) {
    lines->push_back("Connections: " +
                     (status_read.Ok ? "cannot be read: " + error : status_read.Why));
    return;
  }
  const TListRead limits_read = ReadList(client, 0x0131, 1);
  TCommunicationLimits limits;
  std::string line = "Connections: " + std::to_string(status.InUse()) + " in use";
  std::string maximum;
  if (!limits_read.Ok) {
    maximum = "; maximum " + limits_read.Why;
  } else if (!DecodeCommunicationLimits(limits_read.Block, &limits, &error)) {
    maximum = "; maximum cannot be read: " + error;
  } else {
    line += " of " + std::to_string(limits.MaxConnections);
  }
  line += ", " + std::to_string(status.Free) + " free (PG " + std::to_string(status.UsedPg) +
          ", OP " + std::to_string(status.UsedOp) + ", configured " +
          std::to_string(status.Established) + ")" + maximum;
  lines->push_back(line);
}

void AddIdentity(TS7Client& client, std::vector<std::string>* lines) {
  TIdentity id;
  std::string error;
  const TListRead module = ReadList(client, 0x0011, 0);
  if (!module.Ok || !DecodeModuleIdentity(module.Block, &id, &error)) {
    lines->push_back("Order number: " + (module.Ok ? "cannot be read: " + error : module.Why));
  } else {
    lines->push_back("Order number: " + Shown(id.OrderNumber) + ", hardware " +
                     Shown(id.HardwareVersion) + ", firmware " + Shown(id.FirmwareVersion));
  }
  const TListRead components = ReadList(client, 0x001C, 0);
  if (!components.Ok || !DecodeComponentIdentity(components.Block, &id, &error)) {
    lines->push_back("Module: " + (components.Ok ? "cannot be read: " + error : components.Why));
  } else {
    lines->push_back("Module: " + Shown(id.ModuleName) + ", type " + Shown(id.ModuleTypeName) +
                     ", plant " + Shown(id.PlantName) + ", serial " + Shown(id.Serial));
  }
}

void AddDiagnostics(TS7Client& client, std::vector<std::string>* lines) {
  // The newest entries alone; a controller that does not give that list gives the whole buffer.
  TListRead read = ReadList(client, 0x01A0, kReportedEvents);
  if (!read.Ok) read = ReadList(client, 0x00A0, 0);
  std::vector<TDiagEvent> events;
  std::string error;
  if (!read.Ok || !DecodeDiagBuffer(read.Block, &events, &error)) {
    lines->push_back("Diagnostic buffer: " + (read.Ok ? "cannot be read: " + error : read.Why));
    return;
  }
  if (events.size() > static_cast<size_t>(kReportedEvents)) events.resize(kReportedEvents);
  lines->push_back(events.empty() ? "Diagnostic buffer: empty"
                                  : "Diagnostic buffer, newest first:");
  for (const TDiagEvent& event : events) {
    const std::string time =
        event.TimeValid
            ? DateAndTimeText(event.Time)
            : "no valid time (" +
                  HexBytes(std::span(reinterpret_cast<const uint8_t*>(event.TimeBytes.data()),
                                     event.TimeBytes.size())) +
                  ")";
    lines->push_back("  " + time + "  0x" + Hex4(event.EventId) + "  " +
                     DiagEventText(event.EventId));
  }
}

}  // namespace

std::vector<std::string> StatusReport(TS7Client& client) {
  std::vector<std::string> lines;
  AddState(client, &lines);
  AddProtection(client, &lines);
  AddLeds(client, &lines);
  AddConnections(client, &lines);
  AddIdentity(client, &lines);
  AddDiagnostics(client, &lines);
  return lines;
}

}  // namespace kelvarn
