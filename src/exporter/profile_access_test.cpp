#include "exporter/profile_access.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/fake_platform.h"

namespace kelvarn {
namespace {

// A read as the cases below name it: the fault, none when the profile was read.
std::optional<TProfileFault> FaultOf(const TResult<std::string, TProfileFault>& read) {
  return read ? std::nullopt : std::optional(read.Kind());
}

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvarn-profile-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    dir_ = root_ + "/sensor";
    mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf '" + root_ + "'").c_str()); }

  std::string Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string root_;
  std::string dir_;
};

// What is read, and what is refused before or after its open, and why.
TEST_F(ProfileFileTest, OnlyARegularFileWithOneNameWithinTheBoundIsRead) {
  Write(dir_ + "/Plant1.Prf", "IP-Addr....: 10.0.0.5\r\n* MW10: Speed\r\n");
  Write(root_ + "/outside.Prf", "IP-Addr....: 10.66.66.66\n");
  symlink((root_ + "/outside.Prf").c_str(), (dir_ + "/soft.Prf").c_str());
  symlink("Plant1.Prf", (dir_ + "/inner.Prf").c_str());
  link((root_ + "/outside.Prf").c_str(), (dir_ + "/hard.Prf").c_str());
  mkdir((dir_ + "/sub.Prf").c_str(), 0755);
  mkfifo((dir_ + "/fifo.Prf").c_str(), 0644);
  Write(dir_ + "/Bound.Prf", std::string(64, 'x'));
  Write(dir_ + "/Over.Prf", std::string(65, 'x'));
  Write(dir_ + "/Sparse.Prf", "");
  ASSERT_EQ(truncate((dir_ + "/Sparse.Prf").c_str(), off_t{300} << 20), 0);
  struct TCase {
    const char* name;
    std::optional<TProfileFault> fault;  // none: read
    std::string problem;
  } cases[] = {
      {"Plant1.Prf", std::nullopt, ""},
      {"Bound.Prf", std::nullopt, ""},
      {"Nope.Prf", TProfileFault::Missing, "no profile Nope.Prf in the sensor directory"},
      {"soft.Prf", TProfileFault::Refused,
       "soft.Prf is no regular file of the sensor directory (a link, directory or device is never "
       "read)"},
      {"inner.Prf", TProfileFault::Refused, "inner.Prf is no regular file"},
      {"sub.Prf", TProfileFault::Refused, "sub.Prf is no regular file"},
      {"fifo.Prf", TProfileFault::Refused, "fifo.Prf is no regular file"},
      {"hard.Prf", TProfileFault::Refused,
       "hard.Prf has 2 names (hard links): a profile has one, in the sensor directory, since "
       "another name may stand outside it"},
      {"Over.Prf", TProfileFault::TooLarge,
       "the profile Over.Prf is 65 bytes long, more than the 64 a profile may have; it was not "
       "read"},
      {"Sparse.Prf", TProfileFault::TooLarge,
       "the profile Sparse.Prf is 314572800 bytes long, more than the 64 a profile may have"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = ReadProfileFile(dir_, c.name, 64);
    EXPECT_EQ(FaultOf(file), c.fault);
    if (c.fault) {
      EXPECT_EQ(file.Text().substr(0, c.problem.size()), c.problem);
    }
  }
  EXPECT_EQ(*ReadProfileFile(dir_, "Plant1.Prf"), "IP-Addr....: 10.0.0.5\r\n* MW10: Speed\r\n");
  EXPECT_EQ(*ReadProfileFile(dir_, "Bound.Prf", 64), std::string(64, 'x'));
  const auto no_dir = ReadProfileFile(root_ + "/gone", "Plant1.Prf");
  EXPECT_EQ(FaultOf(no_dir), TProfileFault::DirUnreadable);
  EXPECT_EQ(no_dir.Text(),
            "the sensor directory " + root_ + "/gone cannot be read: No such file or directory");
}

// A profile the server may not read: the answer says why, in the system's words. Looked at with
// another user's file permissions, since the tests may run as root, who may read anything.
TEST_F(ProfileFileTest, AProfileThatCannotBeReadSaysWhy) {
  Write(dir_ + "/Locked.Prf", "IP-Addr....: 10.0.0.5\n");
  chmod((dir_ + "/Locked.Prf").c_str(), 0);
  std::optional<TResult<std::string, TProfileFault>> file;
  // The file-system user is the calling thread's own: a thread of its own keeps the change there.
  std::thread nobody([&] {
    if (geteuid() == 0) {
      setfsuid(65534);
      if (setfsuid(static_cast<uid_t>(-1)) != 65534) return;
    }
    file = ReadProfileFile(dir_, "Locked.Prf");
    if (geteuid() == 0) setfsuid(0);
  });
  nobody.join();
  if (!file) GTEST_SKIP() << "the file-system user cannot be changed here";
  EXPECT_EQ(FaultOf(*file), TProfileFault::Unreadable);
  EXPECT_EQ(file->Text(), "the profile Locked.Prf cannot be read: Permission denied");
}

TEST(ProfileAddressTest, TheIpAddrTextAsTheSensorsReaderTakesIt) {
  EXPECT_EQ(ProfileAddress("IP-Addr....: 10.0.0.5\r\nSPS-Rack...: 0\r\n"), "10.0.0.5");
  // The last line of a key wins; blanks around the text do not count.
  EXPECT_EQ(ProfileAddress("IP-Addr....: 10.0.0.5\nIP-Addr....:  PLC1:10102 \n"), "PLC1:10102");
  EXPECT_EQ(ProfileAddress("IP-Addr...: 10.0.0.5\n* MW10: Speed\n"), "");
  EXPECT_EQ(ProfileAddress(""), "");
}

// The directory KELVARN_SENSOR_DIR names must be one: else the exporter does not start, and says
// which directory and why.
TEST(ServedSensorDirTest, TheNamedDirectoryMustBeADirectory) {
  char pattern[] = "/tmp/kelvarn-sensor-dir-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string root = pattern;
  std::ofstream(root + "/file") << "not a directory";
  struct TCase {
    std::string named;
    std::optional<std::string> served;
    std::string problem;
  } cases[] = {
      {root, root, ""},
      {root + "/", root, ""},
      {root + "/missing", std::nullopt,
       "the sensor directory " + root +
           "/missing that KELVARN_SENSOR_DIR names cannot be served: No such file or directory"},
      {root + "/file", std::nullopt,
       "the sensor directory " + root +
           "/file that KELVARN_SENSOR_DIR names cannot be served: Not a directory"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.named);
    testing::TFakePlatform os;
    os.Env[kSensorDirVariable] = c.named;
    const TResult<std::string> served = ServedSensorDir(os);
    EXPECT_EQ(served ? std::optional(*served) : std::nullopt, c.served);
    EXPECT_EQ(served ? "" : served.Text(), c.problem);
  }
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace kelvarn
