#pragma once

#include <string>

#include "output/plugin_result.h"

// The document of the Nagios dialect: the output of a monitoring plugin as Nagios, Icinga 2,
// Naemon and Checkmk read it. Lines end with LF:
//   S7 <STATE> - <text> | '<label>'=<value>[<unit>];<warn>;<crit>;; ...
//   <one long-text line per error, per threshold that fired, per threshold that cannot be read>
// The state: UNKNOWN after a setup error; CRITICAL after any read, connection or fatal error;
// else the worst threshold that fired (a critical one over a warning one), UNKNOWN for a
// threshold that cannot be judged or a run that had nothing to read, OK otherwise. TABs in texts
// become blanks (the monitors' performance-data files separate fields with TABs). The text: the
// setup error, the first error, or
// "<description>: <n> values read" and, when a threshold fired, the worst one.
namespace kelvarn {

struct TNagiosDocument {
  TPluginState State = TPluginState::Unknown;
  std::string Text;  // every line, LF after each
};

TNagiosDocument RenderNagios(const TPluginResult& result, const std::string& description);

// The label of a channel in the performance data: the name with "=" and "'" written as "_",
// since the guidelines reserve both and the common parsers end the label at either.
std::string PerfLabel(const std::string& name);

// The unit of a channel in the performance data: the profile's unit when it is one the
// guidelines define (s, ms, us, %, B, KB, MB, TB, c, exactly so written), else none.
std::string PerfUnit(const std::string& unit);

}  // namespace kelvarn
