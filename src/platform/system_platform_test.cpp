// What the POSIX and the Windows platform share, on a platform whose standard output and sleep
// are recorded.
#include "platform/system_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvarn {
namespace {

class TRecordedPlatform : public TSystemPlatform {
 public:
  TRecordedPlatform(int argc, char** argv, bool stdout_closed, std::vector<std::string>* events)
      : TSystemPlatform(argc, argv, stdout_closed,
                        [events](std::string_view bytes) -> TStatus {
                          events->push_back("write " + std::string(bytes));
                          return {};
                        }),
        events_(events) {}

  std::string CurrentDir() override { return {}; }
  bool FileExists(const std::string&) override { return false; }
  bool DirectoryExists(const std::string&) override { return false; }
  TReadResult ReadLines(const std::string&, std::vector<std::string>*) override {
    return TReadResult::Missing;
  }
  TReadResult ReadStdinLines(std::vector<std::string>*) override { return TReadResult::Ok; }
  TResult<std::unique_ptr<TTextWriter>> CreateTextFile(const std::string&) override {
    return Failure("Permission denied");
  }
  std::string FileProblem(const std::string&) override { return {}; }
  std::string PathFile() override { return {}; }
  TClockTime LocalTime() override { return {}; }
  void DispatchMessages() override {}

 private:
  void SleepMilliseconds(int milliseconds) override {
    events_->push_back("sleep " + std::to_string(milliseconds));
  }
  std::vector<std::string>* events_;
};

char* Text(const char* text) { return const_cast<char*>(text); }

TEST(SystemPlatformTest, ArgumentsOneToTheLastAndEmptyBeyond) {
  char* argv[] = {Text("Kelvarn.exe"), Text("Plant1.Prf"), Text("Scan=All"), nullptr};
  std::vector<std::string> events;
  TRecordedPlatform os(3, argv, false, &events);
  EXPECT_EQ(os.Argument(1), "Plant1.Prf");
  EXPECT_EQ(os.Argument(2), "Scan=All");
  for (const int outside : {-1, 0, 3, 4}) EXPECT_EQ(os.Argument(outside), "") << outside;
}

TEST(SystemPlatformTest, APauseWritesWhatIsGatheredFirstAndSleepsOnlyForATime) {
  char* argv[] = {Text("kelvarn"), nullptr};
  std::vector<std::string> events;
  TRecordedPlatform os(1, argv, false, &events);
  os.WriteStdout("<Prtg>");
  os.WriteStdout("\r\n");
  EXPECT_TRUE(events.empty());
  os.Pause(2000);
  os.Pause(0);
  os.WriteStdout("</Prtg>\r\n");
  os.Pause(-1);
  os.FlushStdout();
  EXPECT_EQ(events,
            (std::vector<std::string>{"write <Prtg>\r\n", "sleep 2000", "write </Prtg>\r\n"}));
}

TEST(SystemPlatformTest, StandardOutputClosedAtTheStartFailsTheFirstWriteWithItsCause) {
  char* argv[] = {Text("kelvarn"), nullptr};
  std::vector<std::string> events;
  TRecordedPlatform os(1, argv, true, &events);
  os.WriteStdout("<Prtg>\r\n");
  try {
    os.FlushStdout();
    FAIL() << "the flush did not fail";
  } catch (const TOutputFailure& failure) {
    EXPECT_STREQ(failure.what(),
                 "cannot write to standard output: it was closed when the program started");
  }
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kelvarn
