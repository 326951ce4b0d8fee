#pragma once

#include <string>
#include <vector>

// One thing the profile checker found: what kind of problem, the profile line it concerns and the
// explanation for the person who writes the profile.
namespace kelvarn {

enum class TFindingKind {
  // The file as a whole.
  ByteOrderMark,  // UTF-8 byte order mark ahead of line 1
  WideEncoding,   // saved as UTF-16: no line means anything to the sensor
  NotPlainAscii,  // a byte from 0x80 up, or a control character other than TAB
  // Header lines.
  MissingKey,       // IP-Addr, SPS-Rack or SPS-Slot not given: error 1007
  EmptyValue,       // one of them given without a value: error 1007
  BlankInValue,     // a blank ahead of or after the value
  NotANumber,       // rack or slot that is no whole decimal number: error 1007
  KeyIndented,      // blanks ahead of a header key
  KeyCase,          // a header key in other letter case
  KeyDots,          // a header key with too many or too few dots
  KeyNoBlank,       // no blank after the key's colon
  KeyRepeated,      // a key given again later: this line is not used
  LogoWithoutBang,  // SPS-Type LOGO without the "!": connected by rack and slot
  BadTsap,          // a LOGO! TSAP that is missing or no HH.HH text
  UnknownConnType,  // SPS-ConTyp whose first character is not P, O or S
  // Lines that are meant as entries but are dropped.
  EntryIndented,    // blanks ahead of the "*"
  StarNoBlank,      // "*" not followed by a blank
  EntryNoStar,      // an address line without the leading "* "
  NoWidthLetter,    // a digit right after the area letter (E0.1, M10)
  AreaLetter,       // no E, A, M, D, Z, C or T as the area letter
  ElementNumber,    // a counter or timer letter without its number
  DataBlockBit,     // DBX in the line
  DataBlockNumber,  // "DB" not followed by the block number
  DataBlockDot,     // a data-block entry without ".DB" and an address
  // Accepted entries.
  InvalidAddress,   // a number of the address that is no whole number: a read error each scan
  UnknownAreaCode,  // an area code of no width: no channel, no message
  NoDataBlock,      // a data-block area entry that names no block
  BitNumber,        // a bit number that is missing or beyond 7
  UnknownType,      // a type word the sensor does not know: the default type applies
  TypeInUnit,       // the type word stands where the unit goes
  TypeIgnored,      // a type the width cannot have, or a type after a bit's unit
  WrongWidth,       // a type the address's width cannot hold (a word typed Real): a read error
                    // each scan
  TypeLength,       // String[n] with n outside 1..254 or without its "]": a read error each scan
  TextNoChannel,    // a text (String) in a dialect that shows only numbers: left out of it
  BadScaling,       // a factor=, offset= or span= that cannot be read: a read error each scan
  BadExpect,        // a health entry's expect= that cannot be read: a read error each scan
  BadThreshold,     // a warn= or crit= word whose range cannot be read
  ThresholdOnText,  // a warn= or crit= range on a text (String), which no range can judge
  InsideRange,      // an "@" range, which the XML dialect's channel limits cannot say
  EntryDropped,     // an accepted entry beyond the table's 1026 slots
  EntryNotRead,     // the entry in read order beyond the 1025th
  NoEntries,        // no accepted entry: a scan gives no channel
  // The whole scan.
  TooManyChannels,  // more channels than the monitor shows in one sensor
  // A parameter line given on the command line.
  KeywordIgnored,    // an argument after the fourth keyword, which the sensor does not read
  LineReadsNothing,  // no Scan= keyword, or no entry line passes the line's filters
};

struct TFinding {
  int Line = 0;  // the profile line (1-based), or 0 for the profile as a whole
  TFindingKind Kind;
  std::string Text;  // what is wrong and how to write it instead
};

using TFindings = std::vector<TFinding>;

}  // namespace kelvarn
