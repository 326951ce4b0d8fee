#include "values/value_type.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "values/decoders.h"

namespace kelvarn {
namespace {

constexpr TWidthSet kDoubleWord = WidthBit(TEntryWidth::DoubleWord);

std::string_view IntRange(TEntryWidth width) {
  switch (width) {
    case TEntryWidth::Byte:
      return "0 to 255";
    case TEntryWidth::Word:
      return "0 to 65535, unsigned";
    default:
      return "signed";
  }
}

std::string_view SignedRange(TEntryWidth width) {
  switch (width) {
    case TEntryWidth::Byte:
      return "-128 to 127";
    case TEntryWidth::Word:
      return "-32768 to 32767";
    default:
      return "-2147483648 to 2147483647, as DInt";
  }
}

std::string_view UnsignedRange(TEntryWidth width) {
  switch (width) {
    case TEntryWidth::Byte:
      return "0 to 255, as Int";
    case TEntryWidth::Word:
      return "0 to 65535, as Int";
    default:
      return "0 to 4294967295";
  }
}

std::string_view NoRange(TEntryWidth) { return {}; }

// The ranges of the types that read the same on every width.
std::string_view LRealRange(TEntryWidth) { return "64-bit floating point"; }
std::string_view LIntRange(TEntryWidth) { return "-9223372036854775808 to 9223372036854775807"; }
std::string_view ULIntRange(TEntryWidth) { return "0 to 18446744073709551615"; }
std::string_view LTimeRange(TEntryWidth) { return "signed nanoseconds, as seconds"; }
std::string_view DtRange(TEntryWidth) {
  return "BCD date and time 1990 to 2089, as its age in seconds";
}
std::string_view DtlRange(TEntryWidth) {
  return "date and time 1970 to 2554, as its age in seconds";
}
std::string_view StringRange(TEntryWidth) { return "a text of its current length, no number"; }
std::string_view TimeRange(TEntryWidth) {
  return "signed milliseconds, as seconds -2147483.648 to 2147483.647";
}
std::string_view TodRange(TEntryWidth) { return "milliseconds since midnight, as seconds"; }
std::string_view S5TimeRange(TEntryWidth) {
  return "time base and three BCD digits, as seconds 0 to 9990";
}
std::string_view DateRange(TEntryWidth) { return "days since 1990-01-01, as its age in seconds"; }
std::string_view CounterRange(TEntryWidth) { return "0 to 999"; }

constexpr TWidthSet kWord = WidthBit(TEntryWidth::Word);

// The words people write for a type, and the spelling suggested for them.
constexpr std::string_view kMeantInt[] = {"integer", "uint", "word", "byte"};
constexpr std::string_view kMeantDInt[] = {"dword", "long", "dinteger"};
constexpr std::string_view kMeantBcd[] = {"bcd16", "bcd32"};
constexpr std::string_view kMeantReal[] = {"float", "real32"};
constexpr std::string_view kMeantSigned[] = {"sint", "int16", "int8"};
constexpr std::string_view kMeantUnsigned[] = {"udint", "uint32"};
constexpr std::string_view kMeantLReal[] = {"double", "float64", "real64"};
constexpr std::string_view kMeantLInt[] = {"int64", "longint"};
constexpr std::string_view kMeantULInt[] = {"uint64"};
constexpr std::string_view kMeantLWord[] = {"qword"};
constexpr std::string_view kMeantDt[] = {"date_and_time", "dateandtime", "datetime"};
constexpr std::string_view kMeantString[] = {"str", "char", "text"};
constexpr std::string_view kMeantTod[] = {"time_of_day", "timeofday"};
constexpr std::string_view kMeantS5Time[] = {"s5t", "s5_time"};

constexpr TWordPlace kField = TWordPlace::TypeField;

// "DInt" is not looked for on a byte: a byte knows no DInt spelling (its default applies anyway).
constexpr TTypeWord kIntWords[] = {{"Int", kWholeWidths, true, kMeantInt},
                                   {"DInt", kWideWidths, true, kMeantDInt},
                                   {"Dint", kWideWidths, false, {}}};
constexpr TTypeWord kBcdWords[] = {{"Bcd", kWholeWidths, true, kMeantBcd}};
// "Real" is not looked for on a byte (it reads as Int); on a word it is, and the entry is
// reported, since a Real needs four bytes.
constexpr TTypeWord kRealWords[] = {{"Real", kWideWidths, true, kMeantReal}};
constexpr TTypeWord kSignedWords[] = {{"Signed", kWholeWidths, true, kMeantSigned}};
constexpr TTypeWord kUnsignedWords[] = {{"Unsigned", kWholeWidths, true, kMeantUnsigned}};
// The words of the type field. Types of their own width read from the address's first byte on
// any width; the others are looked for on every width and report the one they need.
constexpr TTypeWord kLRealWords[] = {{"LReal", kWholeWidths, true, kMeantLReal, kField}};
constexpr TTypeWord kLIntWords[] = {{"LInt", kWholeWidths, true, kMeantLInt, kField}};
constexpr TTypeWord kULIntWords[] = {{"ULInt", kWholeWidths, true, kMeantULInt, kField}};
constexpr TTypeWord kLWordWords[] = {{"LWord", kWholeWidths, true, kMeantLWord, kField}};
constexpr TTypeWord kLTimeWords[] = {{"LTime", kWholeWidths, true, {}, kField}};
constexpr TTypeWord kDtWords[] = {{"DT", kWholeWidths, true, kMeantDt, kField}};
constexpr TTypeWord kDtlWords[] = {{"DTL", kWholeWidths, true, {}, kField}};
constexpr TTypeWord kStringWords[] = {{"String", kWholeWidths, true, kMeantString, kField}};
constexpr TTypeWord kTimeWords[] = {{"Time", kWholeWidths, true, {}, kField}};
constexpr TTypeWord kTodWords[] = {{"Tod", kWholeWidths, true, kMeantTod, kField}};
constexpr TTypeWord kS5TimeWords[] = {{"S5Time", kWholeWidths, true, kMeantS5Time, kField}};
constexpr TTypeWord kDateWords[] = {{"Date", kWholeWidths, true, {}, kField}};

// The words of the type field win over the others: only one of them can stand in an entry.
constexpr int kFieldPrecedence = 10;

// The table. Its order is the order messages list the words in; precedence decides among words.
const TValueType kTypes[] = {
    {"Int", "DInt", kIntWords, 0, kWholeWidths, "", false, DecodeInt, IntRange},
    {"Bcd", "", kBcdWords, 3, kWholeWidths, "", false, DecodeBcd, NoRange},
    {"Real", "", kRealWords, 4, kDoubleWord, "Real needs a double word", true, DecodeReal, NoRange},
    {"Signed", "", kSignedWords, 2, kWholeWidths, "", false, DecodeSigned, SignedRange},
    {"Unsigned", "", kUnsignedWords, 1, kWholeWidths, "", false, DecodeUnsigned, UnsignedRange},
    {"LReal", "", kLRealWords, kFieldPrecedence, kWholeWidths, "", true, DecodeLReal, LRealRange,
     8},
    {"LInt", "", kLIntWords, kFieldPrecedence, kWholeWidths, "", false, DecodeSigned, LIntRange, 8},
    {"ULInt", "", kULIntWords, kFieldPrecedence, kWholeWidths, "", false, DecodeUnsigned,
     ULIntRange, 8},
    {"LWord", "", kLWordWords, kFieldPrecedence, kWholeWidths, "", false, DecodeUnsigned,
     ULIntRange, 8},
    {"LTime", "", kLTimeWords, kFieldPrecedence, kWholeWidths, "", true, DecodeLTime, LTimeRange,
     8},
    {"DT", "", kDtWords, kFieldPrecedence, kWholeWidths, "", true, DecodeDtAge, DtRange, 8, false,
     true},
    {"DTL", "", kDtlWords, kFieldPrecedence, kWholeWidths, "", true, DecodeDtlAge, DtlRange, 12,
     false, true},
    {"String", "", kStringWords, kFieldPrecedence, kWholeWidths, "", false, DecodeString,
     StringRange, 2, true, false, true},
    {"Time", "", kTimeWords, kFieldPrecedence, kDoubleWord, "Time needs a double word", true,
     DecodeTime, TimeRange},
    {"Tod", "", kTodWords, kFieldPrecedence, kDoubleWord, "Tod needs a double word", true,
     DecodeTod, TodRange},
    {"S5Time", "", kS5TimeWords, kFieldPrecedence, kWord, "S5Time needs a word", true, DecodeS5Time,
     S5TimeRange},
    {"Date", "", kDateWords, kFieldPrecedence, kWord, "Date needs a word", true, DecodeDateAge,
     DateRange, 0, false, true},
    // A counter's count; no word names it: the counter area reads it.
    {"Counter", "", {}, -1, kWord, "", false, DecodeCounter, CounterRange},
};

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// True when `word` stands in `text` right after a ";" and is followed by a blank or the end.
bool HoldsTypeWord(std::string_view text, std::string_view word) {
  for (size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1)) {
    const std::string_view rest = text.substr(at + 1);
    if (rest.starts_with(word) && (rest.size() == word.size() || rest[word.size()] == ' ')) {
      return true;
    }
  }
  return false;
}

// The first word of the type field: the text after the second ";" up to its first blank. Empty
// for a text with fewer than two ";".
std::string_view TypeFieldWord(std::string_view text) {
  const std::string_view field = TypeField(text);
  return field.substr(0, field.find(' '));
}

// True when `written` is the sized word `word`, with or without "[...]" after it.
bool IsSizedSpelling(std::string_view written, std::string_view word) {
  return written.starts_with(word) &&
         (written.size() == word.size() || written[word.size()] == '[');
}

// The n of a sized word as written ("String", "String[20]"), into *choice.
void ReadLength(std::string_view written, std::string_view word, TTypeChoice* choice) {
  if (written.size() == word.size()) {
    choice->Length = kMaxSizedLength;
    return;
  }
  const std::string example = std::string(word) + "[20]";
  const std::string range = "1 to " + std::to_string(kMaxSizedLength);
  if (!written.ends_with(']')) {
    choice->Problem = "'" + std::string(written) + "' has no ']' after its length: write the " +
                      "length in brackets right after " + std::string(word) + ", e.g. '" + example +
                      "'";
    return;
  }
  const std::string_view digits = written.substr(word.size() + 1, written.size() - word.size() - 2);
  int32_t length = 0;
  const bool all_digits = !digits.empty() && digits.size() <= 4 &&
                          digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (all_digits) {
    for (char digit : digits) length = length * 10 + (digit - '0');
  }
  if (!all_digits || length < 1 || length > kMaxSizedLength) {
    choice->Problem = "'" + std::string(written) + "' names no length of " + range +
                      " characters: write the length the text is declared with, e.g. '" + example +
                      "', or '" + std::string(word) + "' for " + std::to_string(kMaxSizedLength);
    return;
  }
  choice->Length = length;
}

// True when the word counts in `entry_text` on an entry of `width`; a sized word's n goes into
// *choice.
bool Counts(const TTypeWord& word, const TValueType& type, TEntryWidth width,
            std::string_view entry_text, TTypeChoice* choice) {
  if ((word.LookedFor & WidthBit(width)) == 0) return false;
  if (word.Place == TWordPlace::AfterSemicolon) return HoldsTypeWord(entry_text, word.Text);
  const std::string_view written = TypeFieldWord(entry_text);
  if (!type.Sized) return written == word.Text;
  if (!IsSizedSpelling(written, word.Text)) return false;
  ReadLength(written, word.Text, choice);
  return true;
}

}  // namespace

int32_t WidthBytes(TEntryWidth width) {
  switch (width) {
    case TEntryWidth::Byte:
    case TEntryWidth::Bit:
      return 1;
    case TEntryWidth::Word:
      return 2;
    case TEntryWidth::DoubleWord:
      return 4;
    default:
      return 0;
  }
}

std::string_view TypeField(std::string_view entry_text) {
  const size_t first = entry_text.find(';');
  if (first == std::string_view::npos) return {};
  const size_t second = entry_text.find(';', first + 1);
  if (second == std::string_view::npos) return {};
  return entry_text.substr(second + 1);
}

std::string_view WidthWord(TEntryWidth width) {
  switch (width) {
    case TEntryWidth::Byte:
      return "byte";
    case TEntryWidth::Word:
      return "word";
    case TEntryWidth::DoubleWord:
      return "double word";
    case TEntryWidth::Bit:
      return "bit";
    default:
      return "";
  }
}

std::span<const TValueType> ValueTypes() { return kTypes; }

const TValueType& DefaultValueType() { return kTypes[0]; }

const TValueType* FindValueType(std::string_view name) {
  for (const TValueType& type : kTypes) {
    if (type.Name == name) return &type;
  }
  return nullptr;
}

TTypeChoice EntryTypeChoice(TEntryWidth width, std::string_view entry_text) {
  TTypeChoice best;
  best.Type = &DefaultValueType();
  int precedence = -1;
  for (const TValueType& type : kTypes) {
    if (type.Precedence <= precedence) continue;
    for (const TTypeWord& word : type.Words) {
      TTypeChoice choice;
      choice.Type = &type;
      if (Counts(word, type, width, entry_text, &choice)) {
        best = std::move(choice);
        precedence = type.Precedence;
        break;
      }
    }
  }
  return best;
}

const TValueType& EntryValueType(TEntryWidth width, std::string_view entry_text) {
  return *EntryTypeChoice(width, entry_text).Type;
}

const TValueType* TypeOfField(std::string_view field, bool last, std::string_view* spelling) {
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      const std::string_view written = field.substr(0, field.find(' '));
      const bool ends = written.size() == field.size() ? last : true;
      const bool whole =
          ends && (type.Sized ? IsSizedSpelling(written, word.Text) : written == word.Text);
      if (whole) {
        if (spelling != nullptr) *spelling = word.Text;
        return &type;
      }
    }
  }
  return nullptr;
}

const TTypeWord* FindTypeWord(std::string_view spelling) {
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      if (word.Text == spelling) return &word;
    }
  }
  return nullptr;
}

std::string_view MeantTypeWord(std::string_view written) {
  const std::string_view word = TrimBlanks(written);
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& spelling : type.Words) {
      // The listed spelling comes first, so "Dint" is answered with "DInt".
      if (EqualsIgnoringCase(word, spelling.Text)) return spelling.Text;
    }
  }
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& spelling : type.Words) {
      for (std::string_view alias : spelling.Meant) {
        if (EqualsIgnoringCase(word, alias)) return spelling.Text;
      }
    }
  }
  return {};
}

std::string TypeNameOfEntry(const TValueType& type, TEntryWidth width, int32_t bytes) {
  std::string name(type.NameOn(width));
  // A sized word written wrong reads the width's bytes, and names no n.
  if (type.Sized && bytes > type.OwnBytes)
    name += "[" + std::to_string(bytes - type.OwnBytes) + "]";
  return name;
}

std::string TypeWithRange(const TValueType& type, TEntryWidth width, int32_t bytes) {
  const std::string_view range = type.Range(width);
  std::string text = TypeNameOfEntry(type, width, bytes);
  if (!range.empty()) text += " (" + std::string(range) + ")";
  return text;
}

std::string TypeInWords(const TValueType& type, TEntryWidth width, int32_t bytes) {
  const std::string_view range = type.Range(width);
  std::string text = TypeNameOfEntry(type, width, bytes);
  if (range.empty()) return text;
  // A range of numbers follows the name; a word such as "signed" is set off by a comma.
  const bool numbers = range[0] == '-' || (range[0] >= '0' && range[0] <= '9');
  return text + (numbers ? " " : ", ") + std::string(range);
}

std::string TypeReads(const TValueType& type) {
  if (type.Sized) return "n + " + std::to_string(type.OwnBytes) + " bytes";
  if (type.OwnBytes > 0) return std::to_string(type.OwnBytes) + " bytes";
  if (type.DecodesWidth(TEntryWidth::DoubleWord)) return "a double word";
  return type.DecodesWidth(TEntryWidth::Word) ? "a word" : "a byte";
}

std::string TypeFieldHelp(std::string_view indent) {
  constexpr size_t kWordColumn = 11;
  std::string help;
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      if (word.Place != TWordPlace::TypeField || !word.Listed) continue;
      std::string written = std::string(word.Text) + (type.Sized ? "[n]" : "");
      written.resize(std::max(written.size() + 1, kWordColumn), ' ');
      help += std::string(indent) + written + TypeReads(type) + ": " +
              std::string(type.Range(TEntryWidth::DoubleWord)) + "\n";
    }
  }
  return help;
}

namespace {

std::string JoinWords(const std::vector<std::string_view>& words, std::string_view separator,
                      std::string_view last_separator) {
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? last_separator : separator;
    list += words[i];
  }
  return list;
}

std::vector<std::string_view> ListedWords(const TWordPlace* place) {
  std::vector<std::string_view> words;
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      if (word.Listed && (place == nullptr || word.Place == *place)) words.push_back(word.Text);
    }
  }
  return words;
}

}  // namespace

std::string TypeWordList(std::string_view separator, std::string_view last_separator,
                         TWordPlace place) {
  return JoinWords(ListedWords(&place), separator, last_separator);
}

std::string TypeWordList(std::string_view separator, std::string_view last_separator) {
  return JoinWords(ListedWords(nullptr), separator, last_separator);
}

}  // namespace kelvarn
