#pragma once

#include <string_view>

#include "s7/include/drovik.h"

// The memory areas of a controller that a profile can name, in one table: the letter a profile
// writes, the keyword that restricts a scan to the area, where the area's entries sort, and the
// area code the library reads it by.
namespace kelvarn {

struct TArea {
  char Letter;                // 'E' inputs, 'A' outputs, 'M' flags, 'D' data blocks
  std::string_view Keyword;   // the command-line keyword that reads only this area
  std::string_view SortRank;  // the first part of an entry's sort key: inputs first
  int LibraryArea;            // DROVIK_AREA_*
};

// In the order entries sort, which is also the order the area keywords are tested in.
inline constexpr TArea kAreas[] = {
    {'E', " Input,", "10", DROVIK_AREA_PE},
    {'A', " Output,", "20", DROVIK_AREA_PA},
    {'M', " Merkers,", "30", DROVIK_AREA_MK},
    {'D', " DBase,", "40", DROVIK_AREA_DB},
};

// The area of a profile letter; nullptr for any other character.
inline const TArea* FindArea(char letter) {
  for (const TArea& area : kAreas) {
    if (area.Letter == letter) return &area;
  }
  return nullptr;
}

}  // namespace kelvarn
