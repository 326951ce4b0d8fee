// The sensor run as the monitor runs it, ending in each setup error, in each dialect that can
// carry it; standard output compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "e2e/sensor_runner.h"
#include "output/dialects.h"

namespace kelvarn::e2e {
namespace {

const TSensorRunner& Sensor() { return TSensorRunner::Get(); }

std::string XmlSetupError(const std::string& message) {
  return "<Prtg>\r\n\r\n<Error>1</Error>\r\n<Text>" + message + "</Text>\r\n\r\n</Prtg>\r\n";
}

std::string InDialect(const std::string& dialect, const std::string& message) {
  return dialect == "Xml" ? XmlSetupError(message) : message + "\r\n";
}

class SetupErrorTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::remove(Sensor().PathFileLocation()); }
  void TearDown() override { std::filesystem::remove(Sensor().PathFileLocation()); }
  void WritePathFile(const std::string& content) {
    std::ofstream(Sensor().PathFileLocation(), std::ios::binary) << content;
  }
  // The sensor directory as the sensor names it.
  std::string Dir() const { return Sensor().SensorPath(dir.Path()); }
  TRunResult Run(const std::vector<std::string>& args) {
    TRunResult result = Sensor().Run(dir.Path(), args);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitCode, 0);
    return result;
  }
  TTempDir dir;
};

TEST_F(SetupErrorTest, NoInstallationAndNoPathFileIs1002) {
  EXPECT_EQ(Run({"a.prf", "Scan=All"}).Stdout,
            XmlSetupError("Error 1002: File \"" + Sensor().PathFileName() + "\" not found"));
}

TEST_F(SetupErrorTest, InstallRootWithoutPlaceIs1003) {
  const std::string error = XmlSetupError("Error 1003: Invalid Path within Prtg_Path.Txt found");
  // Windows wants a drive colon; Linux an absolute path.
  const std::string bad_root = Sensor().Windows() ? "\\\\server\\share" : "relative/dir";
  for (const std::string& content :
       {bad_root + "\r\n", bad_root, Sensor().SensorPath(dir.Path()) + "\r\n\r\n"}) {
    WritePathFile(content);
    EXPECT_EQ(Run({"a.prf"}).Stdout, error) << content;
  }
}

TEST_F(SetupErrorTest, NoCandidateIs1004) {
  WritePathFile(Sensor().SensorPath(dir.Path()) + "\n");
  EXPECT_EQ(Run({"a.prf"}).Stdout, XmlSetupError("Error 1004: Invalid Starting-Path -"));
}

TEST_F(SetupErrorTest, UnknownDialectIs1005) {
  dir.Write("Kelvarn.Dialect", "Nodialect\r\n");
  EXPECT_EQ(Run({"a.prf"}).Stdout,
            XmlSetupError("Error 1005: Dialect record " + Dir() + Sensor().Sep() +
                          "Kelvarn.Dialect invalid - first line must be " + DialectWordList()));
}

TEST_F(SetupErrorTest, MissingProfileIs1006InEachDialect) {
  for (const std::string dialect : {"Xml", "Statistic", "ConText"}) {
    dir.Write("Kelvarn.Dialect", dialect + "\r\n");
    EXPECT_EQ(Run({"Plant1.Prf", "Scan=All"}).Stdout,
              InDialect(dialect,
                        "Error 1006: Profile " + Dir() + Sensor().Sep() + "Plant1.Prf missing..."));
  }
}

// A profile larger than the memory the sensor can have is reported like any profile that cannot
// be read, in the document, and the run ends in order.
TEST_F(SetupErrorTest, ProfileTooLargeForMemoryIs1006) {
  if (Sensor().Windows() || AddressSpaceReserved()) GTEST_SKIP() << "no address-space limit";
  dir.Write("Kelvarn.Dialect", "ConText\r\n");
  WriteSparseFile(dir.Path() + "/Plant1.Prf", int64_t{4} << 30);
  const TRunResult result =
      Sensor().Run(dir.Path(), {"Plant1.Prf", "Scan=All"}, 60, {}, TStdout::Pipe, 128);
  EXPECT_FALSE(result.TimedOut);
  EXPECT_EQ(result.ExitCode, 0) << result.Stderr;
  EXPECT_EQ(result.Stdout,
            "Error 1006: Profile " + Dir() + Sensor().Sep() + "Plant1.Prf cannot be read...\r\n");
}

TEST_F(SetupErrorTest, ArgumentsReachTheProfilePathAsGiven) {
  dir.Write("Kelvarn.Dialect", "ConText");
  const std::string path = Dir() + Sensor().Sep();
  struct TCase {
    std::vector<std::string> args;
    std::string profile;
  } cases[] = {
      {{}, ""},
      {{" a.prf "}, " a.prf "},
      {{"", "b.prf"}, ""},
      {{"a.prf", "2", "3", "4", "5", "6"}, "a.prf"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Run(c.args).Stdout, "Error 1006: Profile " + path + c.profile + " missing...\r\n");
  }
}

TEST_F(SetupErrorTest, ProfileWithoutRackIs1007InEachDialect) {
  dir.Write("Plant1.Prf", "IP-Addr....: 127.0.0.1\r\nSPS-Slot...: 2\r\n* MW10: Speed;rpm;Int\r\n");
  for (const std::string dialect : {"Xml", "Statistic", "ConText"}) {
    dir.Write("Kelvarn.Dialect", dialect);
    EXPECT_EQ(Run({"Plant1.Prf", "Scan=All"}).Stdout,
              InDialect(dialect, "Error 1007: Profile Parameters invalid..."));
  }
}

TEST_F(SetupErrorTest, PathFileSearchFindsTheCandidate) {
  // The path file's last line names the root; the second candidate holds the installation.
  WritePathFile("C:\\\r\n" + Sensor().SensorPath(dir.Path()) + "\r\n");
  const std::string sensor_dir = "Custom Sensors/ExeXml";
  dir.Write(sensor_dir + "/Kelvarn.Dialect", "");
  dir.Write(sensor_dir + "/Plant1.Prf", "IP-Addr....: 127.0.0.1\n");
  EXPECT_EQ(Run({"Plant1.Prf"}).Stdout, XmlSetupError("Error 1007: Profile Parameters invalid..."));
  std::string other_root = Sensor().Windows() ? "D:\\Monitor" : "/nonexistent/monitor";
  WritePathFile(other_root);
  EXPECT_EQ(Run({"Plant1.Prf"}).Stdout, XmlSetupError("Error 1004: Invalid Starting-Path -"));
}

TEST_F(SetupErrorTest, EachCandidateDirectoryIsFound) {
  for (const std::string candidate :
       {"PRTG Network Monitor/Custom Sensors/ExeXml", "Custom Sensors/ExeXml",
        "Programme/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Program Files/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml"}) {
    TTempDir root;
    WritePathFile(Sensor().SensorPath(root.Path()));
    root.Write(candidate + "/Kelvarn.Dialect", "xml\r\n");
    std::string sensor_dir = Sensor().SensorPath(root.Path() + "/" + candidate);
    EXPECT_EQ(Run({"p.prf"}).Stdout, XmlSetupError("Error 1006: Profile " + sensor_dir +
                                                   Sensor().Sep() + "p.prf missing..."))
        << candidate;
  }
}

TEST_F(SetupErrorTest, PathFileLineEndings) {
  const std::string root = Sensor().SensorPath(dir.Path());
  dir.Write("PRTG Network Monitor/Custom Sensors/ExeXml/Kelvarn.Dialect", "Xml");
  dir.Write("PRTG Network Monitor/Custom Sensors/ExeXml/p.prf", "IP-Addr....: 1\n");
  const std::string found = XmlSetupError("Error 1007: Profile Parameters invalid...");
  for (const std::string& content :
       {root, root + "\n", root + "\r\n", "x:\\old\n" + root, "x:\\old\r\n" + root + "\r\n"}) {
    WritePathFile(content);
    EXPECT_EQ(Run({"p.prf"}).Stdout, found) << content;
  }
}

class TraceFileTest : public SetupErrorTest {
 protected:
  std::string TraceFile() const { return dir.Path() + "/Profiler.Trc"; }
};

TEST_F(TraceFileTest, CreatedEmptyReplacedAndLeftAloneByAMissingProfile) {
  dir.Write("Kelvarn.Dialect", "Statistic");
  dir.Write("Profiler.Trc", "an older run\r\n");
  dir.Write("p.prf", "SPS-Rack...: 0\r\n");

  // A missing profile ends the run before the trace file is touched.
  EXPECT_EQ(Run({"q.prf", "Profiler.Prf"}).Stdout,
            "Error 1006: Profile " + Dir() + Sensor().Sep() + "q.prf missing...\r\n");
  EXPECT_EQ(ReadFileBytes(TraceFile()), "an older run\r\n");

  // A traced run replaces it; error 1007 then leaves it empty.
  EXPECT_EQ(Run({"p.prf", "Profiler.Prf"}).Stdout, "Error 1007: Profile Parameters invalid...\r\n");
  EXPECT_EQ(ReadFileBytes(TraceFile()), "");
}

TEST_F(TraceFileTest, TraceFileThatCannotBeCreated) {
  dir.Write("Kelvarn.Dialect", "Xml");
  dir.Write("p.prf", "");
  std::filesystem::create_directory(TraceFile());  // a directory in its place
  TRunResult result = Run({"p.prf", "MyProfiler.Prf"});
  EXPECT_EQ(result.Stdout, "* Trace-File failed...\r\n");
}

}  // namespace
}  // namespace kelvarn::e2e
