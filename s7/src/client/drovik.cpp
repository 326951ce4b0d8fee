// The Cli_ C boundary: handle checks, and no exception ever leaves the library.
#include "drovik.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "s7/src/client/client.h"
#include "s7/src/client/errors.h"

namespace {

using drovik::Client;

Client* FromHandle(S7Object handle) { return reinterpret_cast<Client*>(handle); }

// A failed job is every item's result, so that the caller need not look at two places.
void SetItemResults(DrovikReadItem* items, int count, int code) {
  if (code == 0 || items == nullptr) return;
  for (int i = 0; i < count; ++i) items[i].Result = code;
}

// Runs body(client) for a valid handle, turning any exception into a code. A zero handle is
// what Cli_Create returns when it could not create the client: no argument counts then.
template <typename Body>
int Guarded(S7Object handle, Body body) {
  if (handle == 0) return drovik::kErrNoClient;
  try {
    return body(*FromHandle(handle));
  } catch (const std::bad_alloc&) {
    return drovik::kErrOutOfMemory;
  } catch (...) {
    return drovik::kErrInternal;
  }
}

}  // namespace

extern "C" {

DROVIK_API S7Object DROVIK_CALL Cli_Create(void) {
  try {
    return reinterpret_cast<S7Object>(new Client());
  } catch (...) {
    return 0;
  }
}

DROVIK_API void DROVIK_CALL Cli_Destroy(S7Object* client) {
  if (client == nullptr || *client == 0) return;
  try {
    delete FromHandle(*client);
  } catch (...) {
    // A destructor that throws has nothing left to clean up here.
  }
  *client = 0;
}

DROVIK_API int DROVIK_CALL Cli_SetConnectionType(S7Object client, uint16_t connection_type) {
  return Guarded(client, [&](Client& c) { return c.SetConnectionType(connection_type); });
}

DROVIK_API int DROVIK_CALL Cli_ConnectTo(S7Object client, const char* address, int rack, int slot) {
  return Guarded(client, [&](Client& c) {
    return address == nullptr ? drovik::kErrInvalidAddress : c.ConnectTo(address, rack, slot);
  });
}

DROVIK_API int DROVIK_CALL Cli_SetConnectionParams(S7Object client, const char* address,
                                                   uint16_t local_tsap, uint16_t remote_tsap) {
  return Guarded(client, [&](Client& c) {
    if (address == nullptr) return drovik::kErrInvalidAddress;
    return c.SetConnectionParams(address, local_tsap, remote_tsap);
  });
}

DROVIK_API int DROVIK_CALL Cli_SetDeadline(S7Object client, int32_t milliseconds) {
  return Guarded(client, [&](Client& c) {
    c.SetDeadline(milliseconds);
    return 0;
  });
}

DROVIK_API int DROVIK_CALL Cli_Connect(S7Object client) {
  return Guarded(client, [&](Client& c) { return c.Connect(); });
}

DROVIK_API int DROVIK_CALL Cli_Disconnect(S7Object client) {
  return Guarded(client, [&](Client& c) {
    c.Disconnect();
    return 0;
  });
}

DROVIK_API int DROVIK_CALL Cli_GetConnected(S7Object client, int32_t* connected) {
  return Guarded(client, [&](Client& c) {
    if (connected == nullptr) return drovik::kErrInvalidArgument;
    *connected = c.connected() ? 1 : 0;
    return 0;
  });
}

DROVIK_API int DROVIK_CALL Cli_GetPduLength(S7Object client, int32_t* requested,
                                            int32_t* negotiated) {
  return Guarded(client, [&](Client& c) {
    if (requested == nullptr || negotiated == nullptr) return drovik::kErrInvalidArgument;
    *requested = c.requested_pdu();
    *negotiated = c.negotiated_pdu();
    return 0;
  });
}

DROVIK_API int DROVIK_CALL Cli_DBRead(S7Object client, int db_number, int start, int size,
                                      void* buffer) {
  return Guarded(client, [&](Client& c) {
    return c.ReadArea(drovik::kAreaDataBlock, db_number, start, size, buffer);
  });
}

DROVIK_API int DROVIK_CALL Cli_MBRead(S7Object client, int start, int size, void* buffer) {
  return Guarded(client,
                 [&](Client& c) { return c.ReadArea(drovik::kAreaFlags, 0, start, size, buffer); });
}

DROVIK_API int DROVIK_CALL Cli_EBRead(S7Object client, int start, int size, void* buffer) {
  return Guarded(
      client, [&](Client& c) { return c.ReadArea(drovik::kAreaInputs, 0, start, size, buffer); });
}

DROVIK_API int DROVIK_CALL Cli_ABRead(S7Object client, int start, int size, void* buffer) {
  return Guarded(
      client, [&](Client& c) { return c.ReadArea(drovik::kAreaOutputs, 0, start, size, buffer); });
}

DROVIK_API int DROVIK_CALL Cli_CTRead(S7Object client, int start, int amount, void* buffer) {
  return Guarded(client, [&](Client& c) {
    return c.ReadArea(drovik::kAreaCounters, 0, start, amount, buffer);
  });
}

DROVIK_API int DROVIK_CALL Cli_TMRead(S7Object client, int start, int amount, void* buffer) {
  return Guarded(
      client, [&](Client& c) { return c.ReadArea(drovik::kAreaTimers, 0, start, amount, buffer); });
}

DROVIK_API int DROVIK_CALL Cli_ReadItems(S7Object client, DrovikReadItem* items, int count) {
  int rc = Guarded(client, [&](Client& c) { return c.ReadItems(items, count); });
  SetItemResults(items, count, rc);
  return rc;
}

DROVIK_API int DROVIK_CALL Cli_GetParallelJobs(S7Object client, int32_t* requested,
                                               int32_t* granted) {
  return Guarded(client, [&](Client& c) {
    if (requested == nullptr || granted == nullptr) return drovik::kErrInvalidArgument;
    *requested = c.requested_jobs();
    *granted = c.granted_jobs();
    return 0;
  });
}

DROVIK_API int DROVIK_CALL Cli_ReadJobs(S7Object client, DrovikReadJob* jobs, int count) {
  // Jobs that cannot be reached are not touched: the client refuses the call.
  const int reachable = jobs != nullptr && count >= 1 ? count : 0;
  // Every job sets its Result when it ends; one still holding this mark was cut short by an
  // exception or an unusable handle, and ends with the call's code.
  for (int i = 0; i < reachable; ++i) jobs[i].Result = drovik::kErrInternal;
  int rc = Guarded(client, [&](Client& c) { return c.ReadJobs(jobs, count); });
  for (int i = 0; i < reachable; ++i) {
    DrovikReadJob& job = jobs[i];
    if (job.Result == drovik::kErrInternal && rc != 0) job.Result = rc;
    SetItemResults(job.Items, job.Count, job.Result);
  }
  return rc;
}

DROVIK_API int DROVIK_CALL Cli_GetPlcDateTime(S7Object client, DrovikCalendar* date_time) {
  return Guarded(client, [&](Client& c) { return c.GetPlcDateTime(date_time); });
}

DROVIK_API int DROVIK_CALL Cli_ReadSZL(S7Object client, int list_id, int index, void* buffer,
                                       int32_t* size) {
  return Guarded(client, [&](Client& c) { return c.ReadList(list_id, index, buffer, size); });
}

DROVIK_API int DROVIK_CALL Cli_GetPlcStatus(S7Object client, int32_t* status) {
  return Guarded(client, [&](Client& c) { return c.GetPlcStatus(status); });
}

DROVIK_API int DROVIK_CALL Cli_ReadJobsAndLists(S7Object client, DrovikReadJob* jobs, int job_count,
                                                DrovikListJob* lists, int list_count) {
  // Jobs and lists that cannot be reached, or a call the client refuses, are not touched.
  const bool usable = job_count >= 0 && list_count >= 0 && (jobs != nullptr || job_count == 0) &&
                      (lists != nullptr || list_count == 0) && job_count + int64_t{list_count} >= 1;
  const int reachable_jobs = usable ? job_count : 0;
  const int reachable_lists = usable ? list_count : 0;
  // As in Cli_ReadJobs: a Result still holding this mark was cut short and gets the call's code.
  for (int i = 0; i < reachable_jobs; ++i) jobs[i].Result = drovik::kErrInternal;
  for (int i = 0; i < reachable_lists; ++i) lists[i].Result = drovik::kErrInternal;
  int rc = Guarded(
      client, [&](Client& c) { return c.ReadJobsAndLists(jobs, job_count, lists, list_count); });
  for (int i = 0; i < reachable_jobs; ++i) {
    DrovikReadJob& job = jobs[i];
    if (job.Result == drovik::kErrInternal && rc != 0) job.Result = rc;
    SetItemResults(job.Items, job.Count, job.Result);
  }
  for (int i = 0; i < reachable_lists; ++i) {
    if (lists[i].Result == drovik::kErrInternal && rc != 0) lists[i].Result = rc;
  }
  return rc;
}

DROVIK_API int DROVIK_CALL Cli_ErrorText(int code, char* text, int text_length) {
  if (text == nullptr || text_length < 1) return drovik::kErrInvalidArgument;
  try {
    std::string message;
    if (!drovik::ErrorText(code, &message)) return drovik::kErrInvalidArgument;
    size_t n = std::min(message.size(), static_cast<size_t>(text_length) - 1);
    std::memcpy(text, message.data(), n);
    text[n] = '\0';
    return 0;
  } catch (...) {
    return drovik::kErrInternal;
  }
}

}  // extern "C"
