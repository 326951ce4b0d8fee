#include "values/value_type.h"

#include <algorithm>
#include <vector>

#include "common/text.h"
#include "values/decoders.h"

namespace kelvarn {
namespace {

constexpr TWidthSet kDoubleWord = WidthBit(TEntryWidth::DoubleWord);
constexpr TWidthSet kWord = WidthBit(TEntryWidth::Word);
constexpr TWordPlace kField = TWordPlace::TypeField;

// The words of the type field win over the others: only one of them can stand in an entry.
constexpr int kFieldPrecedence = 10;

// The table, a row per type. Its order is the order messages list the words in; precedence
// decides among words. The words of the type field read, when the type is of its own width, from
// the address's first byte on any width; the others of them are looked for on every width and
// report the one they need.
constexpr TValueType kTypes[] = {
    {.Name = "Int",
     .DoubleWordName = "DInt",
     // "DInt" is not looked for on a byte: a byte knows no DInt spelling (its default applies
     // anyway).
     .Words = {{.Text = "Int", .Meant = {"integer", "uint", "word", "byte"}},
               {.Text = "DInt", .LookedFor = kWideWidths, .Meant = {"dword", "long", "dinteger"}},
               {.Text = "Dint", .LookedFor = kWideWidths, .Listed = false}},
     .Precedence = 0,
     .Decode = DecodeInt,
     .Range = {.Byte = "0 to 255", .Word = "0 to 65535, unsigned", .Any = "signed"}},
    {.Name = "Bcd",
     .Words = {{.Text = "Bcd", .Meant = {"bcd16", "bcd32"}}},
     .Precedence = 3,
     .Decode = DecodeBcd},
    // "Real" is not looked for on a byte (it reads as Int); on a word it is, and the entry is
    // reported, since a Real needs four bytes.
    {.Name = "Real",
     .Words = {{.Text = "Real", .LookedFor = kWideWidths, .Meant = {"float", "real32"}}},
     .Precedence = 4,
     .Decodes = kDoubleWord,
     .WrongWidthText = "Real needs a double word",
     .Decode = DecodeReal,
     .Decimal = true},
    {.Name = "Signed",
     .Words = {{.Text = "Signed", .Meant = {"sint", "int16", "int8"}}},
     .Precedence = 2,
     .Decode = DecodeSigned,
     .Range = {.Byte = "-128 to 127",
               .Word = "-32768 to 32767",
               .Any = "-2147483648 to 2147483647, as DInt"}},
    {.Name = "Unsigned",
     .Words = {{.Text = "Unsigned", .Meant = {"udint", "uint32"}}},
     .Precedence = 1,
     .Decode = DecodeUnsigned,
     .Range = {.Byte = "0 to 255, as Int", .Word = "0 to 65535, as Int", .Any = "0 to 4294967295"}},
    {.Name = "LReal",
     .Words = {{.Text = "LReal", .Meant = {"double", "float64", "real64"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeLReal,
     .Decimal = true,
     .Range = {.Any = "64-bit floating point"}},
    {.Name = "LInt",
     .Words = {{.Text = "LInt", .Meant = {"int64", "longint"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeSigned,
     .Range = {.Any = "-9223372036854775808 to 9223372036854775807"}},
    {.Name = "ULInt",
     .Words = {{.Text = "ULInt", .Meant = {"uint64"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeUnsigned,
     .Range = {.Any = "0 to 18446744073709551615"}},
    {.Name = "LWord",
     .Words = {{.Text = "LWord", .Meant = {"qword"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeUnsigned,
     .Range = {.Any = "0 to 18446744073709551615"}},
    {.Name = "LTime",
     .Words = {{.Text = "LTime", .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeLTime,
     .Decimal = true,
     .Range = {.Any = "signed nanoseconds, as seconds"}},
    {.Name = "DT",
     .Words = {{.Text = "DT",
                .Meant = {"date_and_time", "dateandtime", "datetime"},
                .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 8,
     .Decode = DecodeDtAge,
     .Decimal = true,
     .NeedsClock = true,
     .Range = {.Any = "BCD date and time 1990 to 2089, as its age in seconds"}},
    {.Name = "DTL",
     .Words = {{.Text = "DTL", .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 12,
     .Decode = DecodeDtlAge,
     .Decimal = true,
     .NeedsClock = true,
     .Range = {.Any = "date and time 1970 to 2554, as its age in seconds"}},
    {.Name = "String",
     .Words = {{.Text = "String", .Meant = {"str", "char", "text"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .OwnBytes = 2,
     .Sized = true,
     .Decode = DecodeString,
     .Text = true,
     .Range = {.Any = "a text of its current length, no number"}},
    {.Name = "Time",
     .Words = {{.Text = "Time", .Place = kField}},
     .Precedence = kFieldPrecedence,
     .Decodes = kDoubleWord,
     .WrongWidthText = "Time needs a double word",
     .Decode = DecodeTime,
     .Decimal = true,
     .Range = {.Any = "signed milliseconds, as seconds -2147483.648 to 2147483.647"}},
    {.Name = "Tod",
     .Words = {{.Text = "Tod", .Meant = {"time_of_day", "timeofday"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .Decodes = kDoubleWord,
     .WrongWidthText = "Tod needs a double word",
     .Decode = DecodeTod,
     .Decimal = true,
     .Range = {.Any = "milliseconds since midnight, as seconds"}},
    {.Name = "S5Time",
     .Words = {{.Text = "S5Time", .Meant = {"s5t", "s5_time"}, .Place = kField}},
     .Precedence = kFieldPrecedence,
     .Decodes = kWord,
     .WrongWidthText = "S5Time needs a word",
     .Decode = DecodeS5Time,
     .Decimal = true,
     .Range = {.Any = "time base and three BCD digits, as seconds 0 to 9990"}},
    {.Name = "Date",
     .Words = {{.Text = "Date", .Place = kField}},
     .Precedence = kFieldPrecedence,
     .Decodes = kWord,
     .WrongWidthText = "Date needs a word",
     .Decode = DecodeDateAge,
     .Decimal = true,
     .NeedsClock = true,
     .Range = {.Any = "days since 1990-01-01, as its age in seconds"}},
    // A counter's count; no word names it: the counter area reads it.
    {.Name = "Counter",
     .Precedence = -1,
     .Decodes = kWord,
     .Decode = DecodeCounter,
     .Range = {.Any = "0 to 999"}},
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

std::string_view TTypeRange::On(TEntryWidth width) const {
  if (width == TEntryWidth::Byte && !Byte.empty()) return Byte;
  if (width == TEntryWidth::Word && !Word.empty()) return Word;
  return Any;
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
  const std::string_view range = type.Range.On(width);
  std::string text = TypeNameOfEntry(type, width, bytes);
  if (!range.empty()) text += " (" + std::string(range) + ")";
  return text;
}

std::string TypeInWords(const TValueType& type, TEntryWidth width, int32_t bytes) {
  const std::string_view range = type.Range.On(width);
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
              std::string(type.Range.On(TEntryWidth::DoubleWord)) + "\n";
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
