#pragma once

#include <string>
#include <vector>

#include "common/run_context.h"
#include "plc/decode_entry.h"
#include "plc/entry_address.h"
#include "prfcheck/finding.h"

// The entry lines of a profile: which lines the sensor drops and why, and how it reads each entry
// it keeps.
namespace kelvarn {

// One entry as the sensor will read it.
struct TCheckedEntry {
  int Line = 0;           // the profile line it comes from
  TEntryAddress Address;  // the address as the run parses it, in read order
  std::string Type;       // "Int", "DInt", "Bcd", "Real", "Signed" or "Unsigned"; empty for a bit
  TChannel Channel;       // name and unit of its channel (the value of zero bytes), or the error
};

// The entries of ctx.Entries (filled by ReadProfileLines from `lines` with Scan=All and no area
// keyword) in read order, each with its profile line; at most the 1025 the run reads.
std::vector<TCheckedEntry> CheckedEntries(const std::vector<std::string>& lines,
                                          const TRunContext& ctx);

// Finds the lines that look like entries but fail the entry tests, and the problems of the
// accepted entries: addresses the run cannot read, type words it does not know or cannot apply,
// and entries beyond the table.
void CheckEntries(const std::vector<std::string>& lines, const TRunContext& ctx,
                  const std::vector<TCheckedEntry>& entries, TFindings* findings);

// The address of an entry line as written: the text after "* " up to the first ":".
std::string AddressPart(const std::string& entry_text);

// The values an entry typed Signed or Unsigned can show: "-32768 to 32767" for a signed word,
// "0 to 4294967295" for an unsigned double word, "0 to 65535, as Int" for an unsigned word.
std::string ValueRange(TEntryWidth width, const std::string& type);

// True when the entry would give a channel on a scan: read, and decoded without an error.
bool GivesChannel(const TCheckedEntry& entry);

}  // namespace kelvarn
