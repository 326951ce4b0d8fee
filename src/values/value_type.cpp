#include "values/value_type.h"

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

// The words people write for a type, and the spelling suggested for them.
constexpr std::string_view kMeantInt[] = {"integer", "uint", "word", "byte"};
constexpr std::string_view kMeantDInt[] = {"dword", "long", "dinteger"};
constexpr std::string_view kMeantBcd[] = {"bcd16", "bcd32"};
constexpr std::string_view kMeantReal[] = {"float", "real32"};
constexpr std::string_view kMeantSigned[] = {"sint", "int16", "int8"};
constexpr std::string_view kMeantUnsigned[] = {"udint", "uint32"};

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

// The table. Its order is the order messages list the words in; precedence decides among words.
const TValueType kTypes[] = {
    {"Int", "DInt", kIntWords, 0, kWholeWidths, "", false, DecodeInt, IntRange},
    {"Bcd", "", kBcdWords, 3, kWholeWidths, "", false, DecodeBcd, NoRange},
    {"Real", "", kRealWords, 4, kDoubleWord, "Real needs a double word", true, DecodeReal, NoRange},
    {"Signed", "", kSignedWords, 2, kWholeWidths, "", false, DecodeSigned, SignedRange},
    {"Unsigned", "", kUnsignedWords, 1, kWholeWidths, "", false, DecodeUnsigned, UnsignedRange},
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

std::span<const TValueType> ValueTypes() { return kTypes; }

const TValueType& DefaultValueType() { return kTypes[0]; }

const TValueType* FindValueType(std::string_view name) {
  for (const TValueType& type : kTypes) {
    if (type.Name == name) return &type;
  }
  return nullptr;
}

const TValueType& EntryValueType(TEntryWidth width, std::string_view entry_text) {
  const TValueType* found = &DefaultValueType();
  int precedence = -1;
  for (const TValueType& type : kTypes) {
    if (type.Precedence <= precedence) continue;
    for (const TTypeWord& word : type.Words) {
      if ((word.LookedFor & WidthBit(width)) != 0 && HoldsTypeWord(entry_text, word.Text)) {
        found = &type;
        precedence = type.Precedence;
        break;
      }
    }
  }
  return *found;
}

const TValueType* TypeOfField(std::string_view field, bool last, std::string_view* spelling) {
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      const bool whole = last && field == word.Text;
      const bool then_blank = field.size() > word.Text.size() && field.starts_with(word.Text) &&
                              field[word.Text.size()] == ' ';
      if (whole || then_blank) {
        if (spelling != nullptr) *spelling = word.Text;
        return &type;
      }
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

std::string TypeWithRange(const TValueType& type, TEntryWidth width) {
  const std::string_view range = type.Range(width);
  std::string text(type.NameOn(width));
  if (!range.empty()) text += " (" + std::string(range) + ")";
  return text;
}

std::string TypeInWords(const TValueType& type, TEntryWidth width) {
  const std::string_view range = type.Range(width);
  std::string text(type.NameOn(width));
  if (range.empty()) return text;
  // A range of numbers follows the name; a word such as "signed" is set off by a comma.
  const bool numbers = range[0] == '-' || (range[0] >= '0' && range[0] <= '9');
  return text + (numbers ? " " : ", ") + std::string(range);
}

std::string TypeWordList(std::string_view separator, std::string_view last_separator) {
  std::vector<std::string_view> words;
  for (const TValueType& type : kTypes) {
    for (const TTypeWord& word : type.Words) {
      if (word.Listed) words.push_back(word.Text);
    }
  }
  std::string list;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? last_separator : separator;
    list += words[i];
  }
  return list;
}

}  // namespace kelvarn
