#include "plc/s7client.h"

#include <gtest/gtest.h>

#include "support/fake_cli.h"

namespace kelvarn {
namespace {

using testing::FakeCli;

DrovikCalendar Calendar(int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0) {
  return DrovikCalendar{second, minute, hour, day, month - 1, year - 1900, 0, 0, 0};
}

TEST(CalendarToDateTimeTest, ValidAndInvalidRecords) {
  struct TCase {
    DrovikCalendar calendar;
    double value;
  } cases[] = {
      {Calendar(1899, 12, 30), 0},
      {Calendar(1900, 1, 1), 2},
      {Calendar(2022, 1, 1, 8, 5, 9), 44562 + (8 * 3600 + 5 * 60 + 9) / 86400.0},
      {Calendar(2024, 2, 29), 45351},
      {Calendar(2000, 2, 29), 36585},
      {Calendar(2022, 2, 29), 0},
      {Calendar(2100, 2, 29), 0},
      {Calendar(2022, 4, 31), 0},
      {Calendar(2022, 13, 1), 0},
      {Calendar(2022, 1, 1, 0, 0, 60), 0},
      {Calendar(2022, 1, 1, 24, 0, 0), 0},
      {Calendar(2022, 1, 0), 0},
      {Calendar(10000, 1, 1), 0},
      {Calendar(1, 1, 1), -693593},
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(CalendarToDateTime(c.calendar), c.value)
        << c.calendar.Year + 1900 << "-" << c.calendar.Mon + 1 << "-" << c.calendar.MDay;
  }
}

TEST(FormatClockTest, DateAndHoursMinutes) {
  EXPECT_EQ(FormatClock(0), "30.12.99 00:00");
  EXPECT_EQ(FormatClock(CalendarToDateTime(Calendar(2022, 1, 18, 8, 5, 9))), "18.01.22 08:05");
  EXPECT_EQ(FormatClock(CalendarToDateTime(Calendar(2000, 2, 29, 23, 59, 59))), "29.02.00 23:59");
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::ResetFakeCli(); }
};

TEST_F(ClientTest, GetPlcDateTimeWritesOnlyOnSuccess) {
  double value = 7;
  {
    TS7Client client;
    FakeCli().ClockResult = 5;
    EXPECT_EQ(client.GetPlcDateTime(value), 5);
    EXPECT_EQ(value, 7);
    FakeCli().ClockResult = 0;
    FakeCli().Clock = Calendar(2022, 2, 30);  // invalid: converts to 0
    EXPECT_EQ(client.GetPlcDateTime(value), 0);
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(FakeCli().Calls,
            (std::vector<std::string>{"Create", "GetPlcDateTime", "GetPlcDateTime", "Destroy"}));
}

TEST_F(ClientTest, ConnectedNeedsZeroResultAndNonZeroFlag) {
  TS7Client client;
  FakeCli().ConnectedFlags = {0, 1, 1};
  EXPECT_FALSE(client.Connected());
  FakeCli().GetConnectedResult = 3;
  EXPECT_FALSE(client.Connected());
  FakeCli().GetConnectedResult = 0;
  EXPECT_TRUE(client.Connected());
}

TEST_F(ClientTest, PduLengths) {
  TS7Client client;
  EXPECT_EQ(client.PduRequested(), 480);
  EXPECT_EQ(client.PduNegotiated(), 240);
}

TEST_F(ClientTest, StatusListsAreForwardedAsTheyStand) {
  FakeCli().Lists[{0x0424, 0}] = std::string("\x04\x24\x00\x00\x00\x00\x00\x00", 8);
  FakeCli().PlcStatus = DROVIK_CPU_STATUS_STOP;
  TS7Client client;
  char buffer[16];
  int32_t size = sizeof buffer;
  EXPECT_EQ(client.ReadSZL(0x0424, 0, buffer, &size), 0);
  EXPECT_EQ(size, 8);
  int32_t status = 0;
  EXPECT_EQ(client.GetPlcStatus(&status), 0);
  EXPECT_EQ(status, DROVIK_CPU_STATUS_STOP);
  DrovikListJob list{0x0074, 0, buffer, sizeof buffer, -1};
  EXPECT_EQ(client.ReadJobsAndLists(nullptr, 0, &list, 1), FakeCli().ListFailure);
  EXPECT_EQ(list.Result, FakeCli().ListFailure);
  EXPECT_EQ(FakeCli().Calls, (std::vector<std::string>{"Create", "ReadSZL 0x0424 0", "GetPlcStatus",
                                                       "ReadJobsAndLists | 0x0074"}));
}

}  // namespace
}  // namespace kelvarn
