#include "run/startup.h"

#include <gtest/gtest.h>

#include <optional>

#include "output/dialect_record.h"
#include "output/dialects.h"
#include "output/document.h"
#include "support/fake_platform.h"

namespace kelvarn {
namespace {

using testing::TFakePlatform;

const std::string kSep(kPathSeparator);

class StartUpTest : public ::testing::Test {
 protected:
  StartUpTest() {
    os.Cwd = "/plant";
    os.PathFileName = "/etc/Prtg_Path.Txt";
    ctx.Os = &os;
  }
  void Install(const std::string& dir, const std::string& record = "Xml\r\n") {
    os.Files[dir + kSep + "Kelvarn.Dialect"] = record;
  }
  TFakePlatform os;
  TRunContext ctx;
};

TEST(JoinParamsTest, JoinsTrimsAndSkipsEmptyArguments) {
  struct TCase {
    std::vector<std::string> args;
    std::string params;
  } cases[] = {
      {{"a.prf", "Scan=All"}, "a.prf Scan=All"},
      {{" a.prf ", " x "}, "a.prf  x"},
      {{"", "a.prf", "", "Scan=All"}, "a.prf Scan=All"},
      {{"1", "2", "3", "4", "5", "6"}, "1 2 3 4 5"},
      {{}, ""},
      {{"\t", "a.prf\r"}, "a.prf"},
  };
  for (const TCase& c : cases) {
    TFakePlatform os;
    os.Args = c.args;
    EXPECT_EQ(JoinParams(os), c.params);
  }
}

TEST(ReadKeywordsTest, AreaScanAndTrace) {
  struct TCase {
    std::string params;
    std::string area;
    std::string scan;
    bool trace;
  } cases[] = {
      {"x.prf Input, DBase,", "D", "", false},
      {"x.prf DBase, Input,", "D", "", false},
      {"x.prf Merkers, Output,", "M", "", false},
      {"x.prf Input", "", "", false},
      {"Input, x.prf", "", "", false},  // Params never starts with a blank
      {"a.prf Scan=All", "", "All", false},
      {"a.prf Scan= x", "", "", false},
      {"a.prf Scan=DB10 Scan=DB20", "", "DB10", false},
      {"a.prf Scan=" + std::string(120, 'w'), "", std::string(99, 'w'), false},
      {"a.prf MyProfiler.Prfx", "", "", true},
      {"Profiler.Prf Scan=Temp Output,", "A", "Temp", true},
  };
  for (const TCase& c : cases) {
    TRunContext ctx;
    ctx.Params = c.params;
    EXPECT_EQ(ReadKeywords(ctx), c.trace) << c.params;
    EXPECT_EQ(ctx.AreaFilter, c.area) << c.params;
    EXPECT_EQ(ctx.ScanFilter, c.scan) << c.params;
  }
}

TEST_F(StartUpTest, InstallationInStartDirWinsAndNamesTheDialect) {
  Install("/plant", "  statistic \r\nignored\r\n");
  os.Files["/etc/Prtg_Path.Txt"] = "no colon\n";  // not read
  os.Files["/plant/a.prf"] = "";
  os.Args = {"a.prf", "Scan=All"};
  ASSERT_TRUE(StartUp(ctx));
  EXPECT_EQ(ctx.SensorDir, "/plant");
  EXPECT_EQ(ctx.Dialect, dlStatistic);
  EXPECT_EQ(ctx.ProfilePath, "/plant/a.prf");
  EXPECT_EQ(ctx.Params, "a.prf Scan=All");
  EXPECT_EQ(ctx.ProgramName, "Kelvarn");
  EXPECT_EQ(ctx.Version, "3.2");
  EXPECT_EQ(ctx.BuildDate, "18.01.22");
  EXPECT_EQ(ctx.ConnType, 1);
  EXPECT_FALSE(ctx.TraceOn);
  EXPECT_EQ(os.Stdout, "");
}

TEST_F(StartUpTest, DialectRecordWords) {
  struct TCase {
    std::string record;
    bool installed;
    TDialect dialect;
  } cases[] = {
      {"", true, dlXml},
      {"XML", true, dlXml},
      {"\r\n", true, dlXml},
      {"ConText", true, dlContext},
      {"CONTEXT\n", true, dlContext},
      {"Nagios", true, dlNagios},
      {" nAgIoS \r\n", true, dlNagios},
      {"Nodialect", false, dlXml},
  };
  for (const TCase& c : cases) {
    TFakePlatform os;
    os.Files["/d/Kelvarn.Dialect"] = c.record;
    TInstallation install = InspectInstallation(os, "/d");
    EXPECT_EQ(install.Kind == TInstallKind::Installed, c.installed) << c.record;
    if (c.installed) {
      EXPECT_EQ(install.Dialect, c.dialect) << c.record;
    }
  }
}

TEST_F(StartUpTest, UnknownDialectWordIsSetupError1005) {
  Install("/plant", "Nodialect\n");
  os.Args = {"a.prf"};
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_EQ(os.Stdout,
            "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1005: Dialect record "
            "/plant/Kelvarn.Dialect invalid - first line must be " +
                DialectWordList() + "</Text>\r\n\r\n</Prtg>\r\n");
}

TEST_F(StartUpTest, PathFileSearch) {
  struct TCase {
    std::string name;
    std::optional<std::string> path_file;  // none = no path file
    std::vector<std::string> installs;     // directories holding an Xml record
    std::string sensor_dir;                // "" = a setup error
    std::string error;
  } cases[] = {
      {"no path file", std::nullopt, {}, "", "Error 1002: File \"/etc/Prtg_Path.Txt\" not found"},
      {"last line empty",
       "/srv\r\n\r\n",
       {},
       "",
       "Error 1003: Invalid Path within Prtg_Path.Txt found"},
      {"relative root", "srv\n", {}, "", "Error 1003: Invalid Path within Prtg_Path.Txt found"},
      {"no candidate", "/srv", {}, "", "Error 1004: Invalid Starting-Path -"},  // trimmed in XML
      {"last line counts",
       "/old\r\n/srv\r\n",
       {"/srv/PRTG Network Monitor/Custom Sensors/ExeXml"},
       "/srv/PRTG Network Monitor/Custom Sensors/ExeXml",
       ""},
      {"candidate 2 before 4",
       "/srv/",
       {"/srv/Program Files/PRTG Network Monitor/Custom Sensors/ExeXml",
        "/srv/Custom Sensors/ExeXml"},
       "/srv/Custom Sensors/ExeXml",
       ""},
      {"candidate 6",
       "/srv",
       {"/srv/Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml"},
       "/srv/Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
       ""},
      {"empty path file searches below StartDir",
       "",
       {"/plant/Custom Sensors/ExeXml"},
       "/plant/Custom Sensors/ExeXml",
       ""},
  };
  for (const TCase& c : cases) {
    TFakePlatform os;
    os.Cwd = "/plant";
    os.PathFileName = "/etc/Prtg_Path.Txt";
    if (c.path_file) os.Files[os.PathFileName] = *c.path_file;
    for (const std::string& dir : c.installs) os.Files[dir + "/Kelvarn.Dialect"] = "Xml";
    TRunContext ctx;
    ctx.Os = &os;
    ctx.StartDir = os.Cwd;
    ctx.Dialect = dlContext;
    bool found = ResolveSensorDir(ctx);
    EXPECT_EQ(ctx.Dialect, dlXml) << c.name;
    if (c.sensor_dir.empty()) {
      EXPECT_FALSE(found) << c.name;
      EXPECT_EQ(os.Stdout,
                "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>" + c.error + "</Text>\r\n\r\n</Prtg>\r\n")
          << c.name;
    } else {
      EXPECT_TRUE(found) << c.name;
      EXPECT_EQ(ctx.SensorDir, c.sensor_dir) << c.name;
      EXPECT_EQ(os.Stdout, "") << c.name;
    }
  }
}

TEST_F(StartUpTest, CandidateWithAnotherDialectIsSkipped) {
  os.Files["/etc/Prtg_Path.Txt"] = "/srv";
  os.Files["/srv/PRTG Network Monitor/Custom Sensors/ExeXml/Kelvarn.Dialect"] = "Statistic";
  os.Files["/srv/Custom Sensors/ExeXml/Kelvarn.Dialect"] = "Xml";
  ASSERT_TRUE(ResolveSensorDir(ctx));
  EXPECT_EQ(ctx.SensorDir, "/srv/Custom Sensors/ExeXml");
}

TEST_F(StartUpTest, UnreadableFilesAreSetupErrors) {
  os.Files["/etc/Prtg_Path.Txt"] = "/srv";
  os.Unreadable.insert("/etc/Prtg_Path.Txt");
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_NE(os.Stdout.find("<Text>Error 1002: File \"/etc/Prtg_Path.Txt\" cannot be read</Text>"),
            std::string::npos)
      << os.Stdout;
}

TEST_F(StartUpTest, MissingProfileIs1006InTheInstallationsDialect) {
  Install("/plant", "ConText");
  os.Args = {" a.prf ", "Scan=All"};
  EXPECT_FALSE(StartUp(ctx));
  // Argument 1 is taken untrimmed into the path.
  EXPECT_EQ(os.Stdout, "Error 1006: Profile /plant/ a.prf  missing...\r\n");
}

TEST_F(StartUpTest, NoArgumentNamesTheDirectoryItself) {
  Install("/plant");
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_NE(os.Stdout.find("<Text>Error 1006: Profile /plant/ missing...</Text>"),
            std::string::npos);
}

TEST_F(StartUpTest, TraceFileCreatedEmptyReplacingAnOldOne) {
  Install("/plant");
  os.Files["/plant/a.prf"] = "";
  os.Files["/plant/Profiler.Trc"] = "old run\r\n";
  os.Args = {"a.prf", "Profiler.Prf", "Scan=All"};
  ASSERT_TRUE(StartUp(ctx));
  EXPECT_TRUE(ctx.TraceOn);
  EXPECT_EQ(os.Files["/plant/Profiler.Trc"], "");
  EXPECT_EQ(ctx.ScanFilter, "All");
}

TEST_F(StartUpTest, MissingProfileLeavesTheOldTraceFile) {
  Install("/plant");
  os.Files["/plant/Profiler.Trc"] = "old run\r\n";
  os.Args = {"b.prf", "Profiler.Prf"};
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_EQ(os.Files["/plant/Profiler.Trc"], "old run\r\n");
}

TEST_F(StartUpTest, TraceFileThatCannotBeCreated) {
  Install("/plant", "Statistic");
  os.Files["/plant/a.prf"] = "";
  os.Uncreatable.insert("/plant/Profiler.Trc");
  os.Args = {"a.prf", "Profiler.Prf"};
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_EQ(os.Stdout, "* Trace-File failed...\r\n");
  EXPECT_EQ(os.Pauses, std::vector<int>{1000});
}

// A check command names the sensor directory in the environment: nothing else is searched, and
// what goes wrong there is said in the Nagios dialect.
TEST_F(StartUpTest, SensorDirectoryNamedInTheEnvironment) {
  Install("/plant", "Xml");  // the current directory is an installation, and is not used
  Install("/etc/kelvarn", "Nagios");
  os.Files["/etc/kelvarn/a.prf"] = "";
  os.Env[kSensorDirVariable] = "/etc/kelvarn/";
  os.Args = {"a.prf", "Scan=All"};
  EXPECT_TRUE(StartUp(ctx));
  EXPECT_EQ(ctx.SensorDir, "/etc/kelvarn");
  EXPECT_EQ(ctx.Dialect, dlNagios);
  EXPECT_EQ(ctx.ProfilePath, "/etc/kelvarn/a.prf");

  struct TCase {
    std::string dir;
    std::string error;
  } cases[] = {
      {"/nowhere",
       "Error 1004: Invalid Starting-Path - KELVARN_SENSOR_DIR names /nowhere, which holds no "
       "Kelvarn.Dialect"},
      {"/bad", "Error 1005: Dialect record /bad/Kelvarn.Dialect invalid - first line must be " +
                   DialectWordList()},
      // Set but empty: no directory at all, not the root's dialect record.
      {"",
       "Error 1004: Invalid Starting-Path - KELVARN_SENSOR_DIR is empty, so it names no directory "
       "that holds a Kelvarn.Dialect"},
  };
  Install("", "Xml");
  Install("/bad", "Nodialect");
  for (const TCase& c : cases) {
    TRunContext fresh;
    fresh.Os = &os;
    os.Env[kSensorDirVariable] = c.dir;
    os.Stdout.clear();
    EXPECT_FALSE(StartUp(fresh)) << c.dir;
    EXPECT_EQ(fresh.Dialect, dlNagios);
    EXPECT_EQ(os.Stdout, "");                  // written at the end of the run
    EXPECT_EQ(EndRun(fresh, TRunFacts()), 3);  // UNKNOWN
    EXPECT_EQ(os.Stdout, "S7 UNKNOWN - " + c.error + "\n");
  }
}

TEST_F(StartUpTest, NagiosTraceFileThatCannotBeCreatedIsASetupError) {
  Install("/plant", "Nagios");
  os.Files["/plant/a.prf"] = "";
  os.Uncreatable.insert("/plant/Profiler.Trc");
  os.Args = {"a.prf", "Profiler.Prf"};
  EXPECT_FALSE(StartUp(ctx));
  EXPECT_TRUE(os.Pauses.empty());
  EXPECT_EQ(EndRun(ctx, TRunFacts()), 3);  // UNKNOWN
  EXPECT_EQ(os.Stdout,
            "S7 UNKNOWN - Trace-File failed: /plant/Profiler.Trc cannot be created: Permission "
            "denied\n");
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// What a caller such as the exporter names in the environment: a dialect over the dialect record
// (setup errors included), and a shorter time budget.
TEST(CallerSettingsTest, ForcedDialectAndBudget) {
  struct TCase {
    std::map<std::string, std::string> Env;
    bool Started;
    TDialect Dialect;
    std::chrono::milliseconds Budget;
    std::string StdoutStart;
  } const cases[] = {
      {{{kDialectVariable, "Prometheus"}}, true, dlPrometheus, kRunBudget, ""},
      {{{kDialectVariable, " nagios "}, {kRunBudgetVariable, "1500"}},
       true,
       dlNagios,
       std::chrono::milliseconds(1500),
       ""},
      // Never longer than the sensor's own budget; what is no number changes nothing.
      {{{kRunBudgetVariable, "99999"}}, true, dlXml, kRunBudget, ""},
      {{{kRunBudgetVariable, "1.5s"}}, true, dlXml, kRunBudget, ""},
      {{{kDialectVariable, "Nodialect"}},
       false,
       dlXml,
       kRunBudget,
       "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1005: KELVARN_DIALECT names no dialect: "
       "'Nodialect' (use " +
           DialectWordList() + ")</Text>"},
      // A named directory without a dialect record: the error in the forced dialect.
      {{{kDialectVariable, "Prometheus"}, {kSensorDirVariable, "/nowhere"}},
       false,
       dlPrometheus,
       kRunBudget,
       ""},
  };
  for (const TCase& c : cases) {
    testing::TFakePlatform os;
    os.Cwd = "/plant";
    os.Files["/plant/Kelvarn.Dialect"] = "Xml";
    os.Files["/plant/a.prf"] = "";
    os.Args = {"a.prf", "Scan=All"};
    os.Env = c.Env;
    TRunContext ctx;
    ctx.Os = &os;
    EXPECT_EQ(StartUp(ctx), c.Started) << c.StdoutStart;
    EXPECT_EQ(ctx.Dialect, c.Dialect);
    EXPECT_EQ(ctx.BudgetLimit, c.Budget);
    EXPECT_TRUE(os.Stdout.starts_with(c.StdoutStart)) << os.Stdout;
  }
}

}  // namespace
}  // namespace kelvarn

namespace kelvarn {
namespace {

// Files the monitoring user may not read: the Nagios dialect names the path and the system's
// reason; the PRTG dialects keep their texts.
TEST(SetupCauseTest, WhatCannotBeReadIsNamedWithItsReason) {
  struct TCase {
    const char* Why;
    const char* Dialect;
    bool Named;               // KELVARN_SENSOR_DIR names the directory
    std::string ProblemPath;  // the file that cannot be read
    std::string Stdout;
  } const cases[] = {
      {"a record the user may not read", "Nagios", true, "/etc/k/Kelvarn.Dialect",
       "S7 UNKNOWN - Error 1004: Invalid Starting-Path - KELVARN_SENSOR_DIR names /etc/k, whose "
       "Kelvarn.Dialect cannot be read: Permission denied\n"},
      {"a profile the user may not read", "Nagios", true, "/etc/k/a.prf",
       "S7 UNKNOWN - Error 1006: Profile /etc/k/a.prf cannot be read: Permission denied\n"},
      {"the same profile in the XML dialect", "Xml", false, "/etc/k/a.prf",
       "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>Error 1006: Profile /etc/k/a.prf "
       "missing...</Text>\r\n\r\n</Prtg>\r\n"},
  };
  for (const TCase& c : cases) {
    testing::TFakePlatform os;
    os.Cwd = "/etc/k";
    os.Files["/etc/k/Kelvarn.Dialect"] = c.Dialect;
    os.Files["/etc/k/a.prf"] = "";
    os.Problems[c.ProblemPath] = "Permission denied";
    if (c.Named) os.Env[kSensorDirVariable] = "/etc/k";
    os.Args = {"a.prf", "Scan=All"};
    TRunContext ctx;
    ctx.Os = &os;
    EXPECT_FALSE(StartUp(ctx)) << c.Why;
    EndRun(ctx, TRunFacts());
    EXPECT_EQ(os.Stdout, c.Stdout) << c.Why;
  }
}

}  // namespace
}  // namespace kelvarn
