#include "profile/entry_parser.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/area.h"
#include "common/text.h"

namespace kelvarn {
namespace {

// The keys of the options an entry may carry: thresholds and scaling.
constexpr std::string_view kOptionKeys[] = {"warn=", "crit=", "factor=", "offset=", "span="};

}  // namespace

bool IsOptionWord(std::string_view word) {
  for (std::string_view key : kOptionKeys) {
    if (word.starts_with(key)) return true;
  }
  return false;
}

namespace {

// Where the options of an entry text without a type field begin: the first word after a blank
// that begins with an option key, in the unit field (after the first ";") or, without a ";", after
// the address. npos when there is none, and for a text with a type field (a second ";"), whose
// options are the words of that field.
size_t UnitOptionsStart(const std::string& text) {
  const size_t semicolon = text.find(';');
  if (semicolon != std::string::npos && text.find(';', semicolon + 1) != std::string::npos) {
    return std::string::npos;
  }
  const size_t from = semicolon != std::string::npos ? semicolon + 1 : text.find(':');
  if (from == std::string::npos) return std::string::npos;
  for (size_t blank = text.find(' ', from); blank != std::string::npos;
       blank = text.find(' ', blank + 1)) {
    if (IsOptionWord(std::string_view(text).substr(blank + 1))) return blank + 1;
  }
  return std::string::npos;
}

// The option words among blank-separated words, joined by a blank.
std::string OptionWords(std::string_view words) {
  std::string options;
  while (!words.empty()) {
    const size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    if (!IsOptionWord(word)) continue;
    if (!options.empty()) options += ' ';
    options += word;
  }
  return options;
}

// The text up to the first option word after a blank, without the blanks before it.
std::string BeforeOptionWords(const std::string& text) {
  for (size_t blank = text.find(' '); blank != std::string::npos;
       blank = text.find(' ', blank + 1)) {
    if (!IsOptionWord(std::string_view(text).substr(blank + 1))) continue;
    const size_t end = text.find_last_not_of(' ', blank);
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
  return text;
}

// The text without its options, and the blanks before them.
std::string WithoutOptions(const std::string& text) {
  const size_t options = UnitOptionsStart(text);
  if (options == std::string::npos) return text;
  const size_t end = text.find_last_not_of(' ', options - 1);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// True when `code` is one of the two-letter codes of a blank-separated list.
bool InCodeList(std::string_view code, std::string_view list) {
  for (size_t at = 0; at + 2 <= list.size(); at += 3) {
    if (list.substr(at, 2) == code) return true;
  }
  return false;
}

bool IsDataBlockSlot(const std::string& slot) {
  return slot.size() >= 3 && slot.compare(0, 2, "DB") == 0 &&
         Contains("1234567890", slot.substr(2, 1));
}

// Start address and bit number from the text before the first ":" (from its third character).
// The start is 0 unless the text gives one; the bit number changes only when a "." is there.
bool ParseStartAndBit(const std::string& text, TParsedEntry* parsed, TAddressCarry* carry) {
  const int colon = Pos(":", text);
  const std::string address = Copy(colon > 0 ? text.substr(0, colon - 1) : std::string(), 3);
  parsed->Start = 0;
  const int dot = Pos(".", address);
  if (dot == 0) return ParseDecimal(address, &parsed->Start);
  const bool start_ok = ParseDecimal(address.substr(0, dot - 1), &parsed->Start);
  const bool bit_ok = ParseDecimal(Copy(address, dot + 1), &carry->BitNumber);
  return start_ok && bit_ok;
}

// A counter or timer: its letter as written, its area's letter, and its number 0 to 65535 from
// the text before the first ":". It reads one element of two bytes, and its area chooses its
// type. The carried data block and bit number stay as they are.
void ParseElement(const std::string& text, const TArea& area, TParsedEntry* parsed) {
  parsed->AreaCode = Copy(text, 1, 1);
  parsed->Area = area.Letter;
  const int colon = Pos(":", text);
  const std::string number = colon > 0 ? text.substr(1, colon - 2) : std::string();
  parsed->Valid = ParseDecimal(number, &parsed->Start) && parsed->Start >= 0 &&
                  parsed->Start <= kHighestElementNumber;
  parsed->Width = TEntryWidth::Word;
  parsed->Bytes = ElementBytes(area);
  parsed->Type = FindValueType(area.ValueType);
}

// Area, data block, start, bit and width; the data-block rewrite of the entry text.
void ParseAddress(const std::string& slot, TParsedEntry* parsed, TAddressCarry* carry) {
  std::string text = slot;
  bool valid = true;
  const TArea* area = FindArea(slot.empty() ? '\0' : slot[0]);
  if (area != nullptr && area->Numbered) {
    parsed->EntryText = text;
    ParseElement(text, *area, parsed);
    return;
  }
  if (IsDataBlockSlot(slot)) {
    const int dot = Pos(".", slot);
    const std::string digits = dot > 0 ? Copy(slot, 3, dot - 3) : Copy(slot, 3);
    valid = ParseDecimal(digits, &carry->DbNumber);
    // DB10.DBW2: ... becomes DW2: ... (the "DB" after the dot is dropped).
    text = "D" + (dot > 0 ? Copy(slot, dot + 3) : std::string());
  }
  parsed->EntryText = text;
  parsed->AreaCode = Copy(text, 1, 2);
  parsed->Area = parsed->AreaCode.empty() ? '\0' : parsed->AreaCode[0];
  valid = ParseStartAndBit(text, parsed, carry) && valid;
  parsed->BitNumber = carry->BitNumber;
  parsed->DbNumber = parsed->Area == 'D' ? carry->DbNumber : -1;
  parsed->Width = WidthOfAreaCode(parsed->AreaCode);
  parsed->Valid = valid;
  parsed->Bytes = WidthBytes(parsed->Width);
}

std::string DbPrefix(const TParsedEntry& parsed) {
  if (parsed.Area != 'D') return std::string();
  return "DB" + IntToStr(parsed.DbNumber) + ".DB";
}

// The entry's shape error: its kind, the problem, and the text that names the entry after it.
void SetShapeError(TParsedEntry* parsed, TReadingError kind, const std::string& problem,
                   const std::string& name) {
  parsed->ShapeError = kind;
  parsed->ShapeProblem = problem;
  parsed->ShapeErrorText = problem + " (" + name + ")";
}

// A bit's channel: the usual bit address as its name (M10.3 rather than MX10.3), and everything
// after the first ";" as its unit, "State" without one. `text` is the entry text without options.
void NameBit(const std::string& text, TParsedEntry* parsed) {
  std::string name = EntryNamePart(text);
  if (parsed->BitNumber < 0 || parsed->BitNumber > 7) {
    SetShapeError(parsed, TReadingError::BitNumber, "Bit number must be 0 to 7", name);
  }
  const int semicolon = Pos(";", text);
  // Thresholds after a type word (which a bit has no use for) are no part of its unit either.
  parsed->Unit = semicolon > 0 ? BeforeOptionWords(Copy(text, semicolon + 1, 99)) : "State";
  if (parsed->Area == 'D') {
    name = DbPrefix(*parsed) + Copy(name, 2, 99);
  } else if (name.size() >= 2 && name[1] == 'X') {
    name.erase(1, 1);
  }
  parsed->ChannelName = name;
}

// The type of a byte, word or double word from its type words, and the bytes it reads: those of
// its width, or of the type when it has its own. A type the width cannot hold, and a sized type
// word written wrong, are the entry's shape error: the entry reads its width's bytes and reports
// it. `text` is the entry text without options.
void ChooseType(const std::string& text, TParsedEntry* parsed) {
  const TTypeChoice choice = EntryTypeChoice(parsed->Width, text);
  parsed->Type = choice.Type;
  if (!choice.Problem.empty()) {
    SetShapeError(parsed, TReadingError::TypeLength, choice.Problem, EntryNamePart(text));
  } else if (!parsed->Type->DecodesWidth(parsed->Width)) {
    SetShapeError(parsed, TReadingError::WrongWidth, std::string(parsed->Type->WrongWidthText),
                  EntryNamePart(text));
  } else if (parsed->Type->OwnBytes > 0) {
    parsed->Bytes = parsed->Type->OwnBytes + (parsed->Type->Sized ? choice.Length : 0);
  }
}

// A value's channel: its unit the field after the first ";" (the type's name without one), its
// name the text before it. `text` is the entry text without options.
void NameValue(const std::string& text, TParsedEntry* parsed) {
  std::string name = text;
  parsed->Unit = parsed->Type->NameOn(parsed->Width);
  const int semicolon = Pos(";", text);
  if (semicolon > 0) {
    parsed->Unit = Copy(text, semicolon + 1, 99);
    name = text.substr(0, semicolon - 1);
  }
  const int unit_end = Pos(";", parsed->Unit);
  if (unit_end > 0) parsed->Unit.resize(unit_end - 1);
  // A data block entry reads D<width><address>; the prefix gives back DB<n>.DB<width><address>.
  if (parsed->Area == 'D') name = Copy(name, 2, 99);
  parsed->ChannelName = DbPrefix(*parsed) + name;
}

// The word of a health entry's expected value.
constexpr std::string_view kExpectKey = "expect=";
// The hexadecimal digits of CPU.Program's expected value: user program checksums 1 and 2.
constexpr size_t kExpectDigits = 8;

bool IsHealthOptionWord(std::string_view word) {
  return IsOptionWord(word) || word.starts_with(kExpectKey);
}

// The value of expect= in capitals, when it is kExpectDigits hexadecimal digits; false otherwise.
bool ParseExpect(std::string_view word, std::string* expect) {
  const std::string_view digits = word.substr(kExpectKey.size());
  if (digits.size() != kExpectDigits) return false;
  std::string value;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  *expect = value;
  return true;
}

// A health entry (`CPU.State: Controller state;unit warn=... expect=...`): its name the text
// before the first ";", its unit the field after it (the table's unit without one), its options
// the words after a blank from the first option word on. It reads no bytes; its lists are in the
// table.
void ParseHealth(const std::string& slot, const THealthEntry& health, TParsedEntry* parsed) {
  parsed->Health = &health;
  parsed->EntryText = slot;
  parsed->AreaCode = std::string(kHealthPrefix.substr(0, kHealthPrefix.size() - 1));
  std::string body = slot;
  for (size_t blank = slot.find(' ', slot.find(':')); blank != std::string::npos;
       blank = slot.find(' ', blank + 1)) {
    if (!IsHealthOptionWord(std::string_view(slot).substr(blank + 1))) continue;
    parsed->Options = slot.substr(blank + 1);
    const size_t end = slot.find_last_not_of(' ', blank);
    body = slot.substr(0, end + 1);
    break;
  }
  const int semicolon = Pos(";", body);
  parsed->ChannelName = semicolon > 0 ? body.substr(0, semicolon - 1) : body;
  parsed->NamePart = parsed->ChannelName;
  parsed->Unit = std::string(health.Unit);
  if (semicolon > 0) {
    parsed->Unit = Copy(body, semicolon + 1, 99);
    parsed->Unit.resize(std::min(parsed->Unit.size(), parsed->Unit.find(';')));
  }
  parsed->Limits = ThresholdsOfWords(parsed->Options);
  for (std::string_view words = parsed->Options; !words.empty();) {
    const size_t blank = words.find(' ');
    const std::string_view word = words.substr(0, blank);
    words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    if (!word.starts_with(kExpectKey)) continue;
    if (!health.TakesExpect) {
      SetShapeError(parsed, TReadingError::BadExpect, "expect= belongs to CPU.Program only",
                    parsed->NamePart);
    } else if (!ParseExpect(word, &parsed->Expect)) {
      SetShapeError(parsed, TReadingError::BadExpect,
                    "expect= needs 8 hexadecimal digits, the two program checksums",
                    parsed->NamePart);
    }
  }
}

}  // namespace

std::string EntryNamePart(const std::string& entry_text) {
  return entry_text.substr(0, entry_text.find(';'));
}

std::string AddressPart(const std::string& entry_text) {
  return Trim(entry_text.substr(0, entry_text.find(':')));
}

TEntryWidth WidthOfAreaCode(const std::string& area_code) {
  if (InCodeList(area_code, "EB AB MB DB")) return TEntryWidth::Byte;
  if (InCodeList(area_code, "EW AW MW DW")) return TEntryWidth::Word;
  if (InCodeList(area_code, "ED AD MD DD")) return TEntryWidth::DoubleWord;
  if (InCodeList(area_code, "AX EX MX DX")) return TEntryWidth::Bit;
  return TEntryWidth::None;
}

TParsedEntry ParseEntry(const std::string& slot, TAddressCarry* carry) {
  TParsedEntry parsed;
  parsed.OriginalText = slot;
  parsed.NamePart = EntryNamePart(WithoutOptions(slot));
  parsed.Address = AddressPart(slot);
  if (const THealthEntry* health = FindHealthEntry(parsed.Address); health != nullptr) {
    ParseHealth(slot, *health, &parsed);
    return parsed;
  }
  ParseAddress(slot, &parsed, carry);
  if (parsed.Width == TEntryWidth::None) return parsed;
  const std::string& text = parsed.EntryText;
  const size_t options = UnitOptionsStart(text);
  parsed.Options =
      options != std::string::npos ? text.substr(options) : OptionWords(TypeField(text));
  const std::string body = WithoutOptions(text);
  if (parsed.Width == TEntryWidth::Bit) {
    NameBit(body, &parsed);
  } else {
    // A counter or timer has the type of its area; the other entries name theirs.
    if (parsed.Type == nullptr) ChooseType(body, &parsed);
    NameValue(body, &parsed);
  }
  parsed.Limits = ThresholdsOfWords(parsed.Options);
  std::string scaling_error;
  if (!ScalingOfWords(parsed.Options, &parsed.Scaling, &scaling_error) &&
      parsed.ShapeError == TReadingError::None) {
    SetShapeError(&parsed, TReadingError::BadScaling, scaling_error, parsed.NamePart);
  }
  return parsed;
}

std::vector<TParsedEntry> ParseEntries(const TEntryTable& table) {
  std::vector<TParsedEntry> parsed_entries;
  TAddressCarry carry;
  for (int i = 0; i < kEntriesRead && table[i] != kEmptySlot; ++i) {
    parsed_entries.push_back(ParseEntry(table[i], &carry));
  }
  return parsed_entries;
}

}  // namespace kelvarn
