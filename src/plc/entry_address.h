#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/entry_table.h"

// The address of one entry of the table as a value: parsed once, in entry order, and used by the
// scan plan, the reads, the trace lines and the decoding alike.
namespace kelvarn {

enum class TEntryWidth { None, Byte, Word, DoubleWord, Bit };

struct TEntryAddress {
  // The entry text as the run shows it: a data-block entry DB10.DBW2: ... reads DW2: ...
  std::string EntryText;
  // The entry text before the data-block rewrite, for error texts that name the entry.
  std::string OriginalText;
  // Area letter and width letter ("MW", "DD", "EX"); what the trace and the errors show.
  std::string AreaCode;
  char Area = '\0';       // 'E', 'A', 'M' or 'D' (the first letter of AreaCode)
  int32_t DbNumber = -1;  // the data block for area 'D', -1 for the other areas
  int32_t Start = 0;      // byte address within the area
  int32_t BitNumber = 0;  // for bit entries
  TEntryWidth Width = TEntryWidth::None;
  bool Valid = true;  // false when a number of the address is no whole decimal number

  // Bytes one read of the entry takes: 1 for a byte or a bit (the byte holding it), 2 for a word,
  // 4 for a double word; 0 for an area code of no known width, which reads nothing.
  int32_t Bytes() const;

  bool IsRead() const { return Valid && Bytes() > 0; }
};

// What carries from one entry to the next while the table is parsed in entry order: an area-D
// entry that names no data block reads the block of the last one that did (0 before any), and an
// address without "." keeps the bit number of the last one that had it.
struct TAddressCarry {
  int32_t DbNumber = 0;
  int32_t BitNumber = 0;
};

// Parses one slot's text. `carry` is read and updated as the entry order requires.
TEntryAddress ParseEntryAddress(const std::string& slot, TAddressCarry* carry);

// Parses the table's entries in order: slots from the first up to the first empty one, at most
// kEntriesRead of them.
std::vector<TEntryAddress> ParseEntryAddresses(const TEntryTable& table);

// An entry text's name part: the text before its first ";", or all of it. Error texts name the
// entry by it.
std::string EntryNamePart(const std::string& entry_text);

// The width of an area code: byte, word, double word or bit; None for any other code.
TEntryWidth WidthOfAreaCode(const std::string& area_code);

}  // namespace kelvarn
