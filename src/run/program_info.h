#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the sensor prints for a person who asks it about itself: `kelvarn --help` (-h, and /? on
// Windows) and `kelvarn --version` (-V). The monitor never passes these words; a scan is never
// asked this way.
namespace kelvarn {

// The text for a first argument that asks for help or the version, with `line_end` after each
// line; nothing for any other argument, which starts a scan as always.
std::optional<std::string> ProgramInfo(std::string_view first_argument, std::string_view line_end);

}  // namespace kelvarn
