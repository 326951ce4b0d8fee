#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/inline_list.h"
#include "values/decode_context.h"
#include "values/reading.h"

// The value types an entry can be read as, in one table: the words a profile writes for a type,
// where in an entry they count, which of them wins when several stand in one entry, which
// address widths the type reads and how many bytes, how its bytes are decoded and how the
// profile checker and the probe describe it. A new type is one row here (its words, the words
// people write for it and its ranges included), one decode function (values/decoders.h) and its
// tests.
namespace kelvarn {

struct TValue;

// The width of an entry's address, from its area code. A bit entry reads the byte that holds it.
enum class TEntryWidth { None, Byte, Word, DoubleWord, Bit };

// A set of address widths, as a mask of WidthBit().
using TWidthSet = uint8_t;
constexpr TWidthSet WidthBit(TEntryWidth width) {
  return static_cast<TWidthSet>(1u << static_cast<unsigned>(width));
}
inline constexpr TWidthSet kWholeWidths =
    WidthBit(TEntryWidth::Byte) | WidthBit(TEntryWidth::Word) | WidthBit(TEntryWidth::DoubleWord);
inline constexpr TWidthSet kWideWidths =
    WidthBit(TEntryWidth::Word) | WidthBit(TEntryWidth::DoubleWord);

// Bytes an address of the width reads: 1 for a byte or a bit, 2 for a word, 4 for a double word,
// 0 for no width.
int32_t WidthBytes(TEntryWidth width);

// The width as the tools' texts name it: "byte", "word", "double word" or "bit"; "" for none.
std::string_view WidthWord(TEntryWidth width);

// Where in an entry a type word counts.
enum class TWordPlace {
  // Anywhere right after a ";", followed by a blank or the end of the text: the words profiles
  // have always used (Int, Real, ...).
  AfterSemicolon,
  // Only as the first word of the type field, the text after the second ";" (last in the line or
  // followed by a blank): so that a unit such as "Time" or "DT" in a profile written before these
  // words existed stays a unit.
  TypeField,
};

// The most spellings of one type, and the most words people write when meaning one spelling.
inline constexpr size_t kMaxTypeWords = 4;
inline constexpr size_t kMaxMeantWords = 6;

// One spelling of a type in a profile, and the address widths on which it is looked for: a word
// not looked for on an entry's width leaves that entry to the other words and the default.
struct TTypeWord {
  std::string_view Text = {};
  TWidthSet LookedFor = kWholeWidths;
  // Shown where messages list the words (a second spelling of the same word is not).
  bool Listed = true;
  // Words a person writes when meaning this one (compared without regard to case); prfcheck
  // suggests this spelling for them.
  TInlineList<std::string_view, kMaxMeantWords> Meant = {};
  TWordPlace Place = TWordPlace::AfterSemicolon;
};

// The values a type reads, as prfcheck and s7read describe them ("-32768 to 32767"), on each
// width; empty where the name says enough.
struct TTypeRange {
  std::string_view Byte = {};  // on a byte; Any when empty
  std::string_view Word = {};  // on a word; Any when empty
  std::string_view Any = {};   // on every other width
  std::string_view On(TEntryWidth width) const;
};

// What a decode function makes of the bytes: None, or the kind of error that leaves them without
// a value (InvalidDate, InvalidValue, NoClock, ClockUnreadable) and what is wrong with them, in
// words ("month 13").
struct TDecodeOutcome {
  TReadingError Error = TReadingError::None;
  std::string Detail;
};

// Decodes the bytes read for an entry (as many as it reads, the first at its start address) into
// *value, which it sets only when the outcome has no error.
using TDecodeFunction = TDecodeOutcome (*)(TEntryWidth width, std::span<const uint8_t> bytes,
                                           const TDecodeContext& context, TValue* value);

// One row of the type table: all a type is.
struct TValueType {
  // The type's name on a byte or word and on a double word: what prfcheck and s7read call it and
  // the unit of an entry whose text holds no ";".
  std::string_view Name = {};
  std::string_view DoubleWordName = {};
  // Its spellings; the first one is how prfcheck writes it in a suggested fix. Empty for a type
  // that no word names: the area of the entry chooses it (counters, timers).
  TInlineList<TTypeWord, kMaxTypeWords> Words = {};
  // Among several type words in one entry the one of the highest precedence wins, wherever it
  // stands.
  int Precedence = 0;
  // The address widths the type decodes; on a width it is looked for but cannot decode, the entry
  // is read and then reported with WrongWidthText.
  TWidthSet Decodes = kWholeWidths;
  std::string_view WrongWidthText = {};  // "Real needs a double word"
  // Bytes the type reads from the address's first byte, whatever the address's width (8 for an
  // LReal); 0 for a type of the address's width. For a sized type, the bytes ahead of its n.
  int32_t OwnBytes = 0;
  // Written Word[n] (String[20]): reads OwnBytes + n bytes, n from 1 to kMaxSizedLength,
  // kMaxSizedLength without "[n]".
  bool Sized = false;
  TDecodeFunction Decode = nullptr;
  // A decimal value: the XML dialect marks its channels so that the monitor keeps the fraction.
  bool Decimal = false;
  // Its value is a text: no number, no channel in the dialects that show only numbers.
  bool Text = false;
  // Its value is an age against the controller clock: without the clock it has none.
  bool NeedsClock = false;
  TTypeRange Range = {};

  std::string_view NameOn(TEntryWidth width) const {
    return width == TEntryWidth::DoubleWord && !DoubleWordName.empty() ? DoubleWordName : Name;
  }
  bool DecodesWidth(TEntryWidth width) const { return (Decodes & WidthBit(width)) != 0; }
};

// The largest n of a sized type word, and the n without "[n]": an S7 STRING holds at most 254
// characters.
inline constexpr int32_t kMaxSizedLength = 254;

// Every value type, the default one (Int) first.
std::span<const TValueType> ValueTypes();
const TValueType& DefaultValueType();
// The type named `name` (a TValueType::Name); nullptr for none.
const TValueType* FindValueType(std::string_view name);

// The type an entry's type words choose, with the n of a sized word.
struct TTypeChoice {
  const TValueType* Type = nullptr;
  int32_t Length = 0;  // n of a sized type word (String[20] gives 20); 0 for other types
  // A sized word written wrong ("String[0]", "String[20" ): why, and how to write it. The type
  // is then the sized one, and Length 0.
  std::string Problem;
};

// The type an entry of the given width is read as, from the type words of its text: each word
// counts where its TTypeWord::Place says; the word of the highest precedence wins; without one,
// the default. For a width of None or Bit: the default.
TTypeChoice EntryTypeChoice(TEntryWidth width, std::string_view entry_text);
const TValueType& EntryValueType(TEntryWidth width, std::string_view entry_text);

// The type field of an entry text: the text after its second ";"; empty when it has fewer.
std::string_view TypeField(std::string_view entry_text);

// The type a field of an entry names as its type word: `field` equal to a word (`last`: the field
// ends the text) or beginning with the word and a blank; a sized word also with "[" after it.
// nullptr when it names none. *word is set to the spelling found.
const TValueType* TypeOfField(std::string_view field, bool last, std::string_view* word = nullptr);

// The word of that spelling (a TTypeWord::Text); nullptr for none.
const TTypeWord* FindTypeWord(std::string_view spelling);

// The spelling a person probably meant by `word` (surrounding blanks ignored): a spelling in other
// letter case, or a word of its Meant list (any case). Empty for none.
std::string_view MeantTypeWord(std::string_view word);

// The type's name as an entry of `bytes` bytes reads it: its name on the width, with the n of a
// sized type ("String[20]" for 22 bytes).
std::string TypeNameOfEntry(const TValueType& type, TEntryWidth width, int32_t bytes);

// The type of an entry of the width and bytes with its range in brackets: "Int (0 to 255)",
// "DInt (signed)", "Real".
std::string TypeWithRange(const TValueType& type, TEntryWidth width, int32_t bytes);
// The same in running text: "Int 0 to 255", "DInt, signed", "Real".
std::string TypeInWords(const TValueType& type, TEntryWidth width, int32_t bytes);

// What the type reads, in words: "8 bytes" or "n + 2 bytes" (from the address's first byte, a
// type of its own width), "a double word", "a word".
std::string TypeReads(const TValueType& type);

// The help text of the type field's words, one line each, every line `indent` and then the word
// (with "[n]" for a sized one), what it reads and its values: the tools list the forms from here.
std::string TypeFieldHelp(std::string_view indent);

// The listed spellings of every type of words counting at `place`, in table order, joined by
// `separator` and, before the last one, by `last_separator`: "Int, DInt, Bcd, Real, Signed or
// Unsigned".
std::string TypeWordList(std::string_view separator, std::string_view last_separator,
                         TWordPlace place);
// The same for the words of every place.
std::string TypeWordList(std::string_view separator, std::string_view last_separator);

}  // namespace kelvarn
