#include "support/fake_cli.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kelvarn::testing {
namespace {

TFakeCli g_script;
bool g_connected = false;

void Record(const std::string& call) { g_script.Calls.push_back(call); }

int NextConnectResult() {
  int result = 0;
  if (!g_script.ConnectResults.empty()) {
    result = g_script.ConnectResults.front();
    g_script.ConnectResults.pop_front();
  }
  g_connected = result == 0;
  return result;
}

// `byte_keys`: the scripted results are keyed by byte address (not so for counters and timers).
int Read(const std::string& area, int start, int size, void* buffer, bool byte_keys = true) {
  if (g_script.ReadThrows) throw std::bad_alloc();
  // A scripted result applies to every read whose bytes cover its address.
  for (int at = start; byte_keys && size > 0 && at < start + size; ++at) {
    auto scripted = g_script.ReadResults.find(area + ":" + std::to_string(at));
    if (scripted != g_script.ReadResults.end() && scripted->second != 0) return scripted->second;
  }
  auto it = g_script.Areas.find(area);
  if (it == g_script.Areas.end() || start < 0 || size < 0 ||
      static_cast<size_t>(start) + static_cast<size_t>(size) > it->second.size()) {
    return g_script.ReadFailure;
  }
  std::memcpy(buffer, it->second.data() + start, static_cast<size_t>(size));
  return 0;
}

// A read of counters or timers: their numbers key the scripted results, and each holds two bytes
// of the area's bytes.
int ReadElements(const std::string& area, int start, int amount, void* buffer) {
  for (int number = start; amount > 0 && number < start + amount; ++number) {
    auto scripted = g_script.ReadResults.find(area + ":" + std::to_string(number));
    if (scripted != g_script.ReadResults.end() && scripted->second != 0) return scripted->second;
  }
  if (start < 0 || amount < 0) return g_script.ReadFailure;
  return Read(area, 2 * start, 2 * amount, buffer, /*byte_keys=*/false);
}

}  // namespace

TFakeCli& FakeCli() { return g_script; }

void ResetFakeCli() {
  g_script = TFakeCli();
  g_connected = false;
}

}  // namespace kelvarn::testing

using kelvarn::testing::g_connected;
using kelvarn::testing::g_script;
using kelvarn::testing::Read;
using kelvarn::testing::ReadElements;
using kelvarn::testing::Record;

extern "C" {

S7Object DROVIK_CALL Cli_Create(void) {
  Record("Create");
  return 1;
}

void DROVIK_CALL Cli_Destroy(S7Object* client) {
  Record("Destroy");
  *client = 0;
}

int DROVIK_CALL Cli_SetConnectionType(S7Object, uint16_t connection_type) {
  Record("SetConnectionType " + std::to_string(connection_type));
  return 0;
}

int DROVIK_CALL Cli_ConnectTo(S7Object, const char* address, int rack, int slot) {
  Record("ConnectTo " + std::string(address) + " " + std::to_string(rack) + " " +
         std::to_string(slot));
  return kelvarn::testing::NextConnectResult();
}

int DROVIK_CALL Cli_SetConnectionParams(S7Object, const char* address, uint16_t local_tsap,
                                        uint16_t remote_tsap) {
  Record("SetConnectionParams " + std::string(address) + " " + std::to_string(local_tsap) + " " +
         std::to_string(remote_tsap));
  return 0;
}

int DROVIK_CALL Cli_Connect(S7Object) {
  Record("Connect");
  return kelvarn::testing::NextConnectResult();
}

int DROVIK_CALL Cli_SetDeadline(S7Object, int32_t milliseconds) {
  Record("SetDeadline " + std::to_string(milliseconds));
  return 0;
}

int DROVIK_CALL Cli_Disconnect(S7Object) {
  Record("Disconnect");
  g_connected = false;
  return 0;
}

int DROVIK_CALL Cli_GetConnected(S7Object, int32_t* connected) {
  Record("GetConnected");
  if (!g_script.ConnectedFlags.empty()) {
    *connected = g_script.ConnectedFlags.front();
    g_script.ConnectedFlags.pop_front();
  } else {
    *connected = g_connected ? 1 : 0;
  }
  return g_script.GetConnectedResult;
}

int DROVIK_CALL Cli_GetPduLength(S7Object, int32_t* requested, int32_t* negotiated) {
  Record("GetPduLength");
  *requested = g_script.PduRequested;
  *negotiated = g_script.PduNegotiated;
  return 0;
}

int DROVIK_CALL Cli_DBRead(S7Object, int db_number, int start, int size, void* buffer) {
  Record("DBRead " + std::to_string(db_number) + " " + std::to_string(start) + " " +
         std::to_string(size));
  return Read("DB" + std::to_string(db_number), start, size, buffer);
}

int DROVIK_CALL Cli_MBRead(S7Object, int start, int size, void* buffer) {
  Record("MBRead " + std::to_string(start) + " " + std::to_string(size));
  return Read("M", start, size, buffer);
}

int DROVIK_CALL Cli_EBRead(S7Object, int start, int size, void* buffer) {
  Record("EBRead " + std::to_string(start) + " " + std::to_string(size));
  return Read("E", start, size, buffer);
}

int DROVIK_CALL Cli_ABRead(S7Object, int start, int size, void* buffer) {
  Record("ABRead " + std::to_string(start) + " " + std::to_string(size));
  return Read("A", start, size, buffer);
}

int DROVIK_CALL Cli_CTRead(S7Object, int start, int amount, void* buffer) {
  Record("CTRead " + std::to_string(start) + " " + std::to_string(amount));
  return ReadElements("Z", start, amount, buffer);
}

int DROVIK_CALL Cli_TMRead(S7Object, int start, int amount, void* buffer) {
  Record("TMRead " + std::to_string(start) + " " + std::to_string(amount));
  return ReadElements("T", start, amount, buffer);
}

namespace {

// One job of ReadItems or ReadJobs: its scripted result, else every item read like a single read.
int RunJob(DrovikReadItem* items, int count) {
  if (g_script.ReadThrows) throw std::bad_alloc();
  int job = 0;
  if (!g_script.ReadItemsResults.empty()) {
    job = g_script.ReadItemsResults.front();
    g_script.ReadItemsResults.pop_front();
  }
  for (int i = 0; i < count; ++i) {
    DrovikReadItem& item = items[i];
    if (job != 0) {
      item.Result = job;
      continue;
    }
    if (item.Area == DROVIK_AREA_CT || item.Area == DROVIK_AREA_TM) {
      item.Result =
          ReadElements(item.Area == DROVIK_AREA_CT ? "Z" : "T", item.Start, item.Size, item.Buffer);
      continue;
    }
    const char* const letters[] = {"E", "A", "M"};
    const std::string area = item.Area == DROVIK_AREA_DB ? "DB" + std::to_string(item.DbNumber)
                             : item.Area >= DROVIK_AREA_PE && item.Area <= DROVIK_AREA_MK
                                 ? letters[item.Area - DROVIK_AREA_PE]
                                 : "?";
    item.Result = Read(area, item.Start, item.Size, item.Buffer);
  }
  return job;
}

}  // namespace

int DROVIK_CALL Cli_ReadItems(S7Object, DrovikReadItem* items, int count) {
  Record("ReadItems " + std::to_string(count));
  return RunJob(items, count);
}

int DROVIK_CALL Cli_GetParallelJobs(S7Object, int32_t* requested, int32_t* granted) {
  Record("GetParallelJobs");
  *requested = 8;
  *granted = g_script.ParallelJobs;
  return 0;
}

// Recorded as "ReadJobs" and the item count of each job, e.g. "ReadJobs 2 1 3".
int DROVIK_CALL Cli_ReadJobs(S7Object, DrovikReadJob* jobs, int count) {
  std::string call = "ReadJobs";
  for (int i = 0; i < count; ++i) call += " " + std::to_string(jobs[i].Count);
  Record(call);
  int first_failure = 0;
  for (int i = 0; i < count; ++i) {
    jobs[i].Result = RunJob(jobs[i].Items, jobs[i].Count);
    if (first_failure == 0) first_failure = jobs[i].Result;
  }
  return first_failure;
}

namespace {

// A list of the script into the buffer, as Cli_ReadSZL writes it.
int ReadList(int list_id, int index, void* buffer, int32_t* size) {
  auto it = g_script.Lists.find({list_id, index});
  if (it == g_script.Lists.end()) return g_script.ListFailure;
  const int32_t needed = static_cast<int32_t>(it->second.size());
  if (needed > *size) {
    *size = needed;
    return 0x000A;  // the library's code of a buffer too small
  }
  std::memcpy(buffer, it->second.data(), it->second.size());
  *size = needed;
  return 0;
}

}  // namespace

// Recorded as "ReadSZL", the list ID in hex and the index, e.g. "ReadSZL 0x0424 0".
int DROVIK_CALL Cli_ReadSZL(S7Object, int list_id, int index, void* buffer, int32_t* size) {
  char id[8];
  std::snprintf(id, sizeof id, "0x%04X", list_id);
  Record("ReadSZL " + std::string(id) + " " + std::to_string(index));
  return ReadList(list_id, index, buffer, size);
}

int DROVIK_CALL Cli_GetPlcStatus(S7Object, int32_t* status) {
  Record("GetPlcStatus");
  if (g_script.PlcStatusResult == 0) *status = g_script.PlcStatus;
  return g_script.PlcStatusResult;
}

// Recorded as "ReadJobsAndLists", the item count of each job, "|" and each list's ID in hex.
int DROVIK_CALL Cli_ReadJobsAndLists(S7Object, DrovikReadJob* jobs, int count, DrovikListJob* lists,
                                     int list_count) {
  std::string call = "ReadJobsAndLists";
  for (int i = 0; i < count; ++i) call += " " + std::to_string(jobs[i].Count);
  call += " |";
  for (int i = 0; i < list_count; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "0x%04X", lists[i].ListId);
    call += std::string(" ") + id;
  }
  Record(call);
  int first_failure = 0;
  for (int i = 0; i < count; ++i) {
    jobs[i].Result = RunJob(jobs[i].Items, jobs[i].Count);
    if (first_failure == 0) first_failure = jobs[i].Result;
  }
  for (int i = 0; i < list_count; ++i) {
    lists[i].Result = ReadList(lists[i].ListId, lists[i].Index, lists[i].Buffer, &lists[i].Size);
  }
  for (int i = 0; first_failure == 0 && i < list_count; ++i) first_failure = lists[i].Result;
  return first_failure;
}

int DROVIK_CALL Cli_GetPlcDateTime(S7Object, DrovikCalendar* date_time) {
  Record("GetPlcDateTime");
  if (g_script.ClockThrows) throw std::runtime_error("clock read failed");
  if (g_script.ClockResult == 0) *date_time = g_script.Clock;
  return g_script.ClockResult;
}

int DROVIK_CALL Cli_ErrorText(int code, char* text, int text_length) {
  Record("ErrorText " + std::to_string(code));
  auto it = g_script.ErrorTexts.find(code);
  if (it == g_script.ErrorTexts.end() || text_length <= 0) return 1;
  if (g_script.ErrorTextUnterminated) {
    std::memset(text, 'x', static_cast<size_t>(text_length));
    return 0;
  }
  std::strncpy(text, it->second.c_str(), static_cast<size_t>(text_length) - 1);
  text[text_length - 1] = '\0';
  return 0;
}

}  // extern "C"
