#pragma once

#include <string>

#include "common/run_context.h"

// Start-up: the first stretch of a run, from the command line to a profile known to exist.
namespace kelvarn {

inline constexpr const char* kProgramName = "Kelvarn";
inline constexpr const char* kVersion = "3.2";
inline constexpr const char* kBuildDate = "18.01.22";

// Arguments 1 to 5 joined with blanks, trimmed after each join; empty arguments add nothing.
std::string JoinParams(TPlatform& os);

// Finds the sensor directory and its dialect: the directory named by KELVARN_SENSOR_DIR when that
// is set (nothing else is tried); else the current directory when it is an installation, else
// the first candidate below the install root named by the path file. Reports a setup error and
// returns false when there is none.
bool ResolveSensorDir(TRunContext& ctx);

// Sets AreaFilter and ScanFilter from Params; returns whether tracing is asked for.
bool ReadKeywords(TRunContext& ctx);

// The whole start-up on ctx.Os. With KELVARN_PROFILE_STDIN=1 the profile's bytes come on
// standard input (ctx.ProfileFromStdin) and its file is not looked at. Returns false when the run
// has ended (a setup error was written, or the trace file could not be created).
bool StartUp(TRunContext& ctx);

// Error 1006 with the system's reason why the profile cannot be read ("Permission denied"), for
// the dialect that shows causes; empty when the system gives none.
std::string ProfileProblemText(TRunContext& ctx);

}  // namespace kelvarn
