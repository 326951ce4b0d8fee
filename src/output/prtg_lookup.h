#pragma once

#include <string>

#include "values/health_entry.h"

// The PRTG value lookups of the coded health entries, as the Windows kit ships them
// (packaging/lookups/<id>.ovl, copied into the monitor's lookups\custom folder): each code of
// the entry with its name and the state the monitor shows for it. The XML dialect names the
// lookup of a coded channel.
namespace kelvarn {

// The lookup file of a coded entry (one with a Lookup id), lines ended with CR LF.
std::string PrtgLookupFile(const THealthEntry& entry);

}  // namespace kelvarn
