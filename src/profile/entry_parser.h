#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/entry_table.h"
#include "values/parsed_entry.h"

// The one parser of entry text: turns the entries of the table, in entry order, into parsed
// entries (values/parsed_entry.h). The run, the profile checker and the probe all take their
// entries from here.
namespace kelvarn {

// What carries from one entry to the next while the table is parsed in entry order: an area-D
// entry that names no data block reads the block of the last one that did (0 before any), and an
// address without "." keeps the bit number of the last one that had it.
struct TAddressCarry {
  int32_t DbNumber = 0;
  int32_t BitNumber = 0;
};

// Whether a word is one of an entry's options: a threshold (warn=, crit=) or a scaling (factor=,
// offset=, span=).
bool IsOptionWord(std::string_view word);

// Parses one slot's entry text. `carry` is read and updated as the entry order requires.
TParsedEntry ParseEntry(const std::string& slot, TAddressCarry* carry);

// Parses the table's entries in order: slots from the first up to the first empty one, at most
// kEntriesRead of them.
std::vector<TParsedEntry> ParseEntries(const TEntryTable& table);

// An entry text's name part: the text before its first ";", or all of it.
std::string EntryNamePart(const std::string& entry_text);

// The address of an entry text as written: the text up to its first ":", without blanks around it.
std::string AddressPart(const std::string& entry_text);

// The width of an area code: byte, word, double word or bit; None for any other code.
TEntryWidth WidthOfAreaCode(const std::string& area_code);

}  // namespace kelvarn
