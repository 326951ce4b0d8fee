#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

// The profile file a probe names, looked at before any scan starts.
namespace kelvarn {

enum class TProfileFileKind {
  Found,          // a regular file of the sensor directory
  Missing,        // no such file
  NotRegular,     // a directory, link, device, pipe or socket: never read
  DirUnreadable,  // the sensor directory itself cannot be read
  Unreadable,     // the file's entry cannot be looked at
};

struct TProfileFile {
  TProfileFileKind Kind = TProfileFileKind::Missing;
  std::string Problem;  // a sentence for the answer, empty when Found
};

// Looks at `name` (a name ProfileNameProblem accepts) in `sensor_dir` without following a link
// and without opening anything.
TProfileFile InspectProfileFile(const std::string& sensor_dir, const std::string& name);

// The controller a profile names: its IP-Addr text as the sensor's own profile reader takes it,
// or, when it names none, the profile's own path (so that such scans still run one at a time).
// nullopt when the profile cannot be read (it vanished, or its bytes cannot be had).
std::optional<std::string> ProfileController(TPlatform& os, const std::string& sensor_dir,
                                             const std::string& name);

}  // namespace kelvarn
