#pragma once

#include <cstdint>
#include <string>

#include "s7/include/drovik.h"

// The sensor's only way to the controller: a thin object around one client of the S7 library.
// Each method forwards to exactly one library function; results are the library's codes
// (0 success, anything else a failure).
namespace kelvarn {

class TS7Client {
 public:
  TS7Client();           // creates the library client; not connected
  virtual ~TS7Client();  // releases it, connected or not
  TS7Client(const TS7Client&) = delete;
  TS7Client& operator=(const TS7Client&) = delete;

  int ConnectTo(const std::string& address, int32_t rack, int32_t slot);
  int SetConnectionParams(const std::string& address, uint16_t local_tsap, uint16_t remote_tsap);
  int SetConnectionType(uint16_t connection_type);
  int Connect();
  int Disconnect();
  // No wait of later calls lasts beyond `milliseconds` from now; a negative value lifts the limit.
  int SetDeadline(int32_t milliseconds);
  int DBRead(int32_t db_number, int32_t start, int32_t size, void* buffer);
  int MBRead(int32_t start, int32_t size, void* buffer);
  int EBRead(int32_t start, int32_t size, void* buffer);
  int ABRead(int32_t start, int32_t size, void* buffer);
  // Reads `amount` counters or timers from the one numbered `start`, two bytes each.
  int CTRead(int32_t start, int32_t amount, void* buffer);
  int TMRead(int32_t start, int32_t amount, void* buffer);
  // Reads several items in one request and one reply; see Cli_ReadItems.
  int ReadItems(DrovikReadItem* items, int32_t count);
  // Runs several such jobs with up to ParallelJobs() of them in flight; see Cli_ReadJobs.
  int ReadJobs(DrovikReadJob* jobs, int32_t count);
  // Writes the controller clock as a date-time value into `value` only when the result is 0.
  int GetPlcDateTime(double& value);
  // Reads one system status list into `buffer`; see Cli_ReadSZL.
  int ReadSZL(int32_t list_id, int32_t index, void* buffer, int32_t* size);
  // The controller's operating state (DROVIK_CPU_STATUS_*); see Cli_GetPlcStatus.
  int GetPlcStatus(int32_t* status);
  // Runs read jobs and system status lists in one window of parallel jobs; see
  // Cli_ReadJobsAndLists.
  int ReadJobsAndLists(DrovikReadJob* jobs, int32_t count, DrovikListJob* lists,
                       int32_t list_count);
  // True only when the library answers 0 and says it is connected.
  bool Connected();
  int32_t PduRequested();
  int32_t PduNegotiated();
  // The PDU the library works with: what the controller granted, but never more than was asked
  // for, since the library holds a larger grant to its own wish.
  int32_t PduWorking();
  // The read jobs the controller lets the connection keep in flight at once; 1 when the library
  // cannot say.
  int32_t ParallelJobs();

 private:
  S7Object handle_;
};

// A calendar record as a date-time value (days since 30.12.1899 plus the fraction of the day);
// 0 when the record does not form a valid date and time.
double CalendarToDateTime(const DrovikCalendar& calendar);

// "DD.MM.YY hh:mm" of a date-time value, as the trace shows the controller clock.
std::string FormatClock(double date_time);

}  // namespace kelvarn
