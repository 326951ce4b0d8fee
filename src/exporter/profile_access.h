#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/result.h"

// Where the exporter's profiles come from: the sensor directory it serves, found once when it
// starts, and the profile file a probe names, opened once and checked as opened before any scan
// starts. Nothing outside the sensor directory is ever read.
namespace kelvarn {

// The sensor directory the exporter serves, found once when it starts, as a scan finds it: the
// directory KELVARN_SENSOR_DIR names (taken as it is: the scans' own start-up judges its dialect
// record), which must be a directory, else the current directory when it holds a dialect record,
// else the first candidate below the install root of the path file. When there is none, the
// failure says why (for a named directory, the name and the system's reason); nothing is written
// to standard output either way.
TResult<std::string> ServedSensorDir(TPlatform& os);

// The most bytes the exporter reads of a profile; a larger one is refused unread. What a scan
// keeps of a profile is small: nine header values of at most 99 characters and at most 1026
// entry lines (the entry table; later accepted lines are dropped), which are read at most 999
// characters long and shown cut to 99. A profile written for several Scan= groups holds a table
// for each, and comment lines around them: at some 100 bytes a line, 1 MiB is about 10,000 lines,
// ten full tables, where the largest example profile is about 1 KiB. Anything larger is no
// profile a person wrote, and reading it for every probe would multiply the server's memory.
inline constexpr std::size_t kMaxProfileBytes = std::size_t{1} << 20;

// Why a profile file was not read.
enum class TProfileFault {
  Missing,        // no such file
  Refused,        // a link, directory, device, pipe or socket, or a file with several names
  TooLarge,       // larger than the bound; not read
  DirUnreadable,  // the sensor directory itself cannot be opened
  Unreadable,     // the file cannot be opened or read
};

// Opens `name` (a name CheckProfileName accepts) in `sensor_dir` once, relative to the
// directory and without following a link (a link swapped in after any look is refused by the
// open itself), checks the file it opened (a regular file, one name only, at most `max_bytes`)
// and reads it whole. Nothing outside the sensor directory is ever opened: not through a
// symbolic link, and not through a hard link, whose file would have a second name elsewhere. An
// entry that is no regular file is refused before it is opened (a device or pipe is never
// opened). The profile's bytes, or why they were not read in a sentence for the answer.
TResult<std::string, TProfileFault> ReadProfileFile(const std::string& sensor_dir,
                                                    const std::string& name,
                                                    std::size_t max_bytes = kMaxProfileBytes);

// The controller the profile's bytes name: its IP-Addr text as the sensor's own profile reader
// takes it from those lines, without blanks around it; empty when it names none.
std::string ProfileAddress(const std::string& bytes);

}  // namespace kelvarn
