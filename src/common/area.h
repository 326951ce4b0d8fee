#pragma once

#include <cstdint>
#include <string_view>

#include "s7/include/drovik.h"

// The memory areas of a controller that a profile can name, in one table: the letter a profile
// writes, the keyword that restricts a scan to the area, where the area's entries sort, the area
// code the library reads it by, and how it counts its elements.
namespace kelvarn {

struct TArea {
  char Letter = '\0';              // 'E' inputs, 'A' outputs, 'M' flags, 'D' data blocks, 'Z'
                                   // counters, 'T' timers
  char OtherLetter = '\0';         // a second letter of the same area ('C' for counters), or '\0'
  std::string_view Keyword = {};   // the command-line keyword that reads only this area
  std::string_view SortRank = {};  // the first part of an entry's sort key: inputs first
  int LibraryArea = 0;             // DROVIK_AREA_*
  // The area's entries are numbered elements, one per entry, whose number follows the letter
  // (Z5, T3), rather than bytes addressed with a width letter (MW10): counters and timers.
  bool Numbered = false;
  // The value type a numbered area's entries are read as (a TValueType name); empty for the
  // areas of bytes, whose entries name their type.
  std::string_view ValueType = {};
};

// In the order entries sort, which is also the order the area keywords are tested in.
inline constexpr TArea kAreas[] = {
    {.Letter = 'E', .Keyword = " Input,", .SortRank = "10", .LibraryArea = DROVIK_AREA_PE},
    {.Letter = 'A', .Keyword = " Output,", .SortRank = "20", .LibraryArea = DROVIK_AREA_PA},
    {.Letter = 'M', .Keyword = " Merkers,", .SortRank = "30", .LibraryArea = DROVIK_AREA_MK},
    {.Letter = 'D', .Keyword = " DBase,", .SortRank = "40", .LibraryArea = DROVIK_AREA_DB},
    {.Letter = 'Z',
     .OtherLetter = 'C',
     .Keyword = " Counters,",
     .SortRank = "50",
     .LibraryArea = DROVIK_AREA_CT,
     .Numbered = true,
     .ValueType = "Counter"},
    {.Letter = 'T',
     .Keyword = " Timers,",
     .SortRank = "60",
     .LibraryArea = DROVIK_AREA_TM,
     .Numbered = true,
     .ValueType = "S5Time"},
};

// The highest number of a counter or timer.
inline constexpr int32_t kHighestElementNumber = 65535;

// The area of a profile letter; nullptr for any other character.
inline const TArea* FindArea(char letter) {
  for (const TArea& area : kAreas) {
    if (area.Letter == letter || (area.OtherLetter != '\0' && area.OtherLetter == letter)) {
      return &area;
    }
  }
  return nullptr;
}

// The bytes one element of the area reads: 2 for a counter or timer, 1 for a byte of the others.
inline int32_t ElementBytes(const TArea& area) {
  return DROVIK_READ_ITEM_DATA_BYTES(area.LibraryArea, 1);
}

}  // namespace kelvarn
