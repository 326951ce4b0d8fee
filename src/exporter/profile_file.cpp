#include "exporter/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/run_context.h"
#include "common/text.h"
#include "profile/read_profile.h"

namespace kelvarn {

namespace {

// 0 when the directory can be listed and its files opened, else the errno that says why not.
int DirectoryError(const std::string& dir) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  if (access(dir.c_str(), R_OK | X_OK) != 0) return errno;
  return 0;
}

}  // namespace

TProfileFile InspectProfileFile(const std::string& sensor_dir, const std::string& name) {
  if (const int error = DirectoryError(sensor_dir); error != 0) {
    return {TProfileFileKind::DirUnreadable,
            "the sensor directory " + sensor_dir + " cannot be read: " + std::strerror(error)};
  }
  struct stat info;
  const std::string path = sensor_dir + "/" + name;
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) {
      return {TProfileFileKind::Missing, "no profile " + name + " in the sensor directory"};
    }
    return {TProfileFileKind::Unreadable,
            "the profile " + name + " cannot be read: " + std::strerror(errno)};
  }
  if (!S_ISREG(info.st_mode)) {
    return {TProfileFileKind::NotRegular,
            name +
                " is no regular file of the sensor directory (a link, directory or device is "
                "never read)"};
  }
  return {TProfileFileKind::Found, {}};
}

std::optional<std::string> ProfileController(TPlatform& os, const std::string& sensor_dir,
                                             const std::string& name) {
  TRunContext ctx;
  ctx.Os = &os;
  ctx.ProfilePath = sensor_dir + "/" + name;
  if (!ReadProfile(ctx)) return std::nullopt;
  const std::string address = Trim(ctx.IpText);
  return address.empty() ? ctx.ProfilePath : address;
}

}  // namespace kelvarn
