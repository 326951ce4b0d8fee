#include "exporter/sensor_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/fake_platform.h"

namespace kelvarn {
namespace {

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
    std::string problem;
    EXPECT_EQ(ServedSensorDir(os, &problem), c.served);
    EXPECT_EQ(problem, c.problem);
  }
  std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
}  // namespace kelvarn
