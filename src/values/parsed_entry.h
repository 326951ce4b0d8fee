#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/area.h"
#include "values/health_entry.h"
#include "values/reading.h"
#include "values/scaling.h"
#include "values/threshold.h"
#include "values/value_type.h"

// One entry of the profile as the run reads it, parsed once from its entry text by the profile
// reader (profile/entry_parser.h): where its bytes are, how many to read, what type they
// are, and the channel they give. Everything after the parse works on this value; nothing else
// parses entry text.
namespace kelvarn {

struct TParsedEntry {
  // The entry text as the table holds it ("DB10.DBW2: Level;cm"), and as the run shows it after
  // the data-block rewrite ("DW2: Level;cm").
  std::string OriginalText;
  std::string EntryText;
  // How error texts name the entry: its text before the first ";" ("DB10.DBW2: Level").
  std::string NamePart;
  // The address as written, before its ":" and without blanks around it ("DB10.DBW2").
  std::string Address;

  // Area letter and width letter ("MW", "DD", "EX"), as the trace and the errors show them; the
  // letter alone as written for a counter or timer ("Z", "C", "T").
  std::string AreaCode;
  char Area = '\0';       // 'E', 'A', 'M', 'D', 'Z' (counters, also written C) or 'T' (timers)
  int32_t DbNumber = -1;  // the data block for area 'D', -1 for the other areas
  // Byte address within the area; the number of a counter or timer.
  int32_t Start = 0;
  int32_t BitNumber = 0;  // for bit entries
  TEntryWidth Width = TEntryWidth::None;
  // False when a number of the address is no whole decimal number: the entry is not read and is
  // reported as an invalid address.
  bool Valid = true;

  // The type its bytes are decoded as; nullptr for a bit, and for an area code of no width.
  const TValueType* Type = nullptr;
  // Bytes one read of the entry takes: those of its width, or of its type when the type has a
  // width of its own (8 for an LReal, n + 2 for a String[n]); 0 for an area code of no width,
  // which reads nothing.
  int32_t Bytes = 0;

  std::string ChannelName;
  std::string Unit;
  // The options as written (thresholds: "warn=80 crit=95"): the words after the type word, or
  // after the unit when the entry has no type field; never part of the unit or the name.
  std::string Options;
  TThresholds Limits;
  // factor=, offset= or span=: the value is scaled before it is shown and judged.
  std::optional<TScaling> Scaling;

  // Why the bytes give no channel whatever they hold (a bit number beyond 7, a type the width
  // cannot hold): the entry is read and dumped, then reported with the text, which names the
  // entry after the problem ("Time needs a double word (MW12: Run)"). None when they give a
  // channel.
  TReadingError ShapeError = TReadingError::None;
  std::string ShapeProblem;  // the problem alone, for the tools' own sentences
  std::string ShapeErrorText;

  // A health entry (`CPU.State: ...`): it reads the controller's system status lists rather than
  // bytes of its memory, so it has no area, no width and no bytes.
  const THealthEntry* Health = nullptr;
  // The value expect= names, as hexadecimal digits in capitals ("1A2B3C4D"); empty without one.
  std::string Expect;

  bool IsRead() const { return Valid && Bytes > 0; }
  bool IsHealth() const { return Health != nullptr; }
  // Read, and its bytes can give a value: no shape error.
  bool GivesValue() const { return IsRead() && ShapeError == TReadingError::None; }
  // Its type is a text (a STRING), which only the Nagios dialect shows.
  bool IsText() const { return Type != nullptr && Type->Text; }
  // A counter or timer: an element of a numbered area.
  bool IsNumbered() const {
    const TArea* area = FindArea(Area);
    return area != nullptr && area->Numbered;
  }
  // Elements of its area the read names, as the trace's "Items=" shows them: its bytes, or one
  // counter or timer (of two bytes).
  int32_t Items() const { return IsNumbered() ? Bytes / ElementBytes(*FindArea(Area)) : Bytes; }
};

}  // namespace kelvarn
