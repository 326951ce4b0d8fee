#include "plc/s7client.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "calendar/civil_days.h"

namespace kelvarn {

TS7Client::TS7Client() : handle_(Cli_Create()) {}

TS7Client::~TS7Client() { Cli_Destroy(&handle_); }

int TS7Client::ConnectTo(const std::string& address, int32_t rack, int32_t slot) {
  return Cli_ConnectTo(handle_, address.c_str(), rack, slot);
}

int TS7Client::SetConnectionParams(const std::string& address, uint16_t local_tsap,
                                   uint16_t remote_tsap) {
  return Cli_SetConnectionParams(handle_, address.c_str(), local_tsap, remote_tsap);
}

int TS7Client::SetConnectionType(uint16_t connection_type) {
  return Cli_SetConnectionType(handle_, connection_type);
}

int TS7Client::Connect() { return Cli_Connect(handle_); }

int TS7Client::Disconnect() { return Cli_Disconnect(handle_); }

int TS7Client::SetDeadline(int32_t milliseconds) { return Cli_SetDeadline(handle_, milliseconds); }

int TS7Client::DBRead(int32_t db_number, int32_t start, int32_t size, void* buffer) {
  return Cli_DBRead(handle_, db_number, start, size, buffer);
}

int TS7Client::MBRead(int32_t start, int32_t size, void* buffer) {
  return Cli_MBRead(handle_, start, size, buffer);
}

int TS7Client::EBRead(int32_t start, int32_t size, void* buffer) {
  return Cli_EBRead(handle_, start, size, buffer);
}

int TS7Client::ABRead(int32_t start, int32_t size, void* buffer) {
  return Cli_ABRead(handle_, start, size, buffer);
}

int TS7Client::CTRead(int32_t start, int32_t amount, void* buffer) {
  return Cli_CTRead(handle_, start, amount, buffer);
}

int TS7Client::TMRead(int32_t start, int32_t amount, void* buffer) {
  return Cli_TMRead(handle_, start, amount, buffer);
}

int TS7Client::ReadItems(DrovikReadItem* items, int32_t count) {
  return Cli_ReadItems(handle_, items, count);
}

int TS7Client::ReadJobs(DrovikReadJob* jobs, int32_t count) {
  return Cli_ReadJobs(handle_, jobs, count);
}

int TS7Client::GetPlcDateTime(double& value) {
  DrovikCalendar calendar{};
  int result = Cli_GetPlcDateTime(handle_, &calendar);
  if (result == 0) value = CalendarToDateTime(calendar);
  return result;
}

int TS7Client::ReadSZL(int32_t list_id, int32_t index, void* buffer, int32_t* size) {
  return Cli_ReadSZL(handle_, list_id, index, buffer, size);
}

int TS7Client::GetPlcStatus(int32_t* status) { return Cli_GetPlcStatus(handle_, status); }

int TS7Client::ReadJobsAndLists(DrovikReadJob* jobs, int32_t count, DrovikListJob* lists,
                                int32_t list_count) {
  return Cli_ReadJobsAndLists(handle_, jobs, count, lists, list_count);
}

bool TS7Client::Connected() {
  int32_t connected = 0;
  return Cli_GetConnected(handle_, &connected) == 0 && connected != 0;
}

int32_t TS7Client::PduRequested() {
  int32_t requested = 0;
  int32_t negotiated = 0;
  Cli_GetPduLength(handle_, &requested, &negotiated);
  return requested;
}

int32_t TS7Client::PduNegotiated() {
  int32_t requested = 0;
  int32_t negotiated = 0;
  Cli_GetPduLength(handle_, &requested, &negotiated);
  return negotiated;
}

int32_t TS7Client::PduWorking() {
  int32_t requested = 0;
  int32_t negotiated = 0;
  Cli_GetPduLength(handle_, &requested, &negotiated);
  return std::min(requested, negotiated);
}

int32_t TS7Client::ParallelJobs() {
  int32_t requested = 0;
  int32_t granted = 0;
  if (Cli_GetParallelJobs(handle_, &requested, &granted) != 0) return 1;
  return std::max(granted, 1);
}

namespace {

using kelvarn::calendar::DaysFromCivil;
using kelvarn::calendar::DaysInMonth;
using kelvarn::calendar::kDateTimeEpoch;

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t mp = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
  *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *year = year_of_era + era * 400 + (*month <= 2);
}

}  // namespace

double CalendarToDateTime(const DrovikCalendar& calendar) {
  const int64_t year = static_cast<int64_t>(calendar.Year) + 1900;
  const int64_t month = static_cast<int64_t>(calendar.Mon) + 1;
  if (year < 1 || year > 9999 || month < 1 || month > 12) return 0;
  if (calendar.MDay < 1 || calendar.MDay > DaysInMonth(year, static_cast<int>(month))) return 0;
  if (calendar.Hour < 0 || calendar.Hour > 23 || calendar.Min < 0 || calendar.Min > 59 ||
      calendar.Sec < 0 || calendar.Sec > 59) {
    return 0;
  }
  const double date =
      static_cast<double>(DaysFromCivil(year, month, calendar.MDay) - kDateTimeEpoch);
  const double milliseconds =
      calendar.Hour * 3600000.0 + calendar.Min * 60000.0 + calendar.Sec * 1000.0;
  return date + milliseconds / 86400000.0;
}

std::string FormatClock(double date_time) {
  // Round to the millisecond first, so that a time stored as 08:04:59.9999999 shows as 08:05.
  const double total_ms = std::round(date_time * 86400000.0);
  int64_t days = static_cast<int64_t>(std::floor(total_ms / 86400000.0));
  int64_t ms_of_day = static_cast<int64_t>(total_ms - static_cast<double>(days) * 86400000.0);
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days + kDateTimeEpoch, &year, &month, &day);
  char text[32];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d", day, month,
                static_cast<int>(((year % 100) + 100) % 100), static_cast<int>(ms_of_day / 3600000),
                static_cast<int>(ms_of_day / 60000 % 60));
  return text;
}

}  // namespace kelvarn
