#include "prfcheck/entry_check.h"

#include <array>
#include <cctype>
#include <optional>
#include <string_view>

#include "common/area.h"
#include "common/data_block_bit.h"
#include "common/text.h"
#include "prfcheck/text_check.h"
#include "profile/entry_parser.h"
#include "profile/read_profile.h"
#include "values/value_type.h"

namespace kelvarn {
namespace {

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string ElementWord(const TParsedEntry& parsed) {
  return parsed.Area == 'Z' ? "counter" : "timer";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char UpperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string TrimLeft(std::string_view text) {
  const size_t start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

// The fields of an entry text separated by ";".
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t semicolon = text.find(';', start);
    fields.push_back(text.substr(start, semicolon - start));
    if (semicolon == std::string::npos) return fields;
    start = semicolon + 1;
  }
}

// True when `text` starts like an address followed by a colon: M10:, MW10:, DB10.DBW2: and the
// like, any letter case, also with the English area letters I and Q.
bool LooksLikeEntry(std::string_view text) {
  size_t at = 0;
  auto digits = [&] {
    const size_t from = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at > from;
  };
  auto letter = [&](std::string_view set) {
    if (at < text.size() && set.find(UpperChar(text[at])) != std::string_view::npos) {
      ++at;
      return true;
    }
    return false;
  };
  if (Lower(text.substr(0, 2)) == "db" && text.size() > 2 && IsDigit(text[2])) {
    at = 2;
    digits();
    if (!letter(".") || !letter("D") || !letter("B")) return false;
  } else if (!letter("EAMIQ")) {
    return false;
  }
  letter("BWDX");
  if (!digits()) return false;
  if (letter(".")) digits();
  while (at < text.size() && text[at] == ' ') ++at;
  return at < text.size() && text[at] == ':';
}

// How to write an address whose area letter has no width letter after it.
std::string WidthAdvice(const std::string& address) {
  const char area = address.empty() ? '\0' : address[0];
  const std::string rest = address.size() > 1 ? address.substr(1) : std::string();
  if (area == 'D') {
    return "a data block is written DBn.DBB, DBn.DBW or DBn.DBD and the byte, e.g. 'DB10.DBW0'";
  }
  if (area != 'E' && area != 'A' && area != 'M') {
    return "the address must begin with E, A, M or DB";
  }
  if (rest.find('.') != std::string::npos) {
    return "a bit is written with X: " + Quoted(std::string(1, area) + "X" + rest);
  }
  const std::string a(1, area);
  return "the width follows the area letter: " + Quoted(a + "B" + rest) + " (byte), " +
         Quoted(a + "W" + rest) + " (word) or " + Quoted(a + "D" + rest) + " (double word)";
}

std::string AreaLetterAdvice(const std::string& line) {
  const char area = line.size() > 2 ? line[2] : '\0';
  const std::string address = AddressPart(Copy(line, 3, 999));
  switch (area) {
    case ' ':
    case '\t':
      return "more than one blank follows the '*': write " +
             Quoted("* " + TrimLeft(Copy(line, 3, 999)));
    case 'I':
      return "inputs are written E (EB, EW, ED, EX), not I";
    case 'Q':
      return "outputs are written A (AB, AW, AD, AX), not Q";
    case 'e':
    case 'a':
    case 'm':
    case 'd': {
      std::string upper = address;
      for (char& c : upper) c = UpperChar(c);
      return "the area letter must be upper case: " + Quoted(upper);
    }
    default:
      return "the area letter must be E (inputs), A (outputs), M (flags), D of DBn (data block), "
             "Z or C (counter) or T (timer)";
  }
}

// How to write a data-block bit the sensor drops. Only DBn.DBXb.i with a bit of 0 to 7 is read.
std::string DataBlockBitAdvice(const std::string& line) {
  const std::string written(EntryLineAddress(line));
  const std::string address = AddressPart(Copy(line, 3, 999));
  if (address.find("DBX") == std::string::npos) {
    return "the text 'DBX' in the name or unit makes the sensor drop the whole line: rename it";
  }
  std::string joined;
  for (char c : written.empty() ? address : written) {
    if (c != ' ' && c != '\t') joined += c;
  }
  const std::string form =
      "a data-block bit is written DBn.DBXb.i (data block n, byte b, bit i of 0 to 7) and "
      "reads 0 or 1";
  switch (DataBlockBitShape(joined)) {
    case TDataBlockBitShape::Valid:
      if (written.empty()) {
        return "no ':' follows the address " + Quoted(address) + "; " + form + ": write " +
               Quoted("* " + joined + ": Name");
      }
      return "a blank stands in the address " + Quoted(written) + "; " + form + ": write " +
             Quoted("* " + joined + ":" + Copy(line, Pos(":", line) + 1, 999));
    case TDataBlockBitShape::NoBitNumber:
      return Quoted(joined) + " names no bit; " + form + ", e.g. " + Quoted(joined + ".0");
    case TDataBlockBitShape::BadBitNumber: {
      const size_t dot = joined.rfind('.');
      int32_t byte = 0, bit = 0;
      const size_t x = joined.find("DBX");
      const bool byte_ok = ParseDecimal(joined.substr(x + 3, dot - x - 3), &byte);
      const bool bit_ok = ParseDecimal(joined.substr(dot + 1), &bit) && bit >= 0;
      const std::string fixed =
          joined.substr(0, x + 3) + IntToStr(int64_t{byte} + bit / 8) + "." + IntToStr(bit % 8);
      if (byte_ok && bit_ok && bit <= 7) {
        // "01" or "007": the bit is right, but only one digit is read.
        return Quoted(joined) + " writes bit " + IntToStr(bit) + " with more than one digit; " +
               form + ": write " + Quoted(fixed);
      }
      std::string advice = Quoted(joined) + " names a bit beyond 7; " + form;
      if (byte_ok && bit_ok) advice += ". Counted on from the byte it is " + Quoted(fixed);
      return advice;
    }
    default:
      return form + ", e.g. 'DB1.DBX10.3', with no blank before the ':'";
  }
}

// Why a line that begins with "* " fails the entry tests, and how to write it.
std::optional<TFinding> RejectedEntry(const std::string& line, int number) {
  const std::string address = AddressPart(Copy(line, 3, 999));
  switch (FailedEntryTest(line, "All", "")) {
    case TEntryTest::Passed:
    case TEntryTest::ScanFilter:
    case TEntryTest::AreaFilter:
      return std::nullopt;
    case TEntryTest::DigitAfterArea:
      return TFinding{number, TFindingKind::NoWidthLetter,
                      "the sensor drops this line: a digit follows the area letter of " +
                          Quoted(address) + "; " + WidthAdvice(address) + "."};
    case TEntryTest::AreaLetter:
      return TFinding{number, TFindingKind::AreaLetter,
                      "the sensor drops this line: " + AreaLetterAdvice(line) + "."};
    case TEntryTest::ElementNumber:
      return TFinding{number, TFindingKind::ElementNumber,
                      "the sensor drops this line: " + Quoted(address) +
                          " is no counter or timer, which are written with their number right "
                          "after the letter: a counter Z or C (e.g. 'Z5: Parts made'), a timer "
                          "T (e.g. 'T3: Dwell;s')."};
    case TEntryTest::DataBlockBit:
      return TFinding{number, TFindingKind::DataBlockBit,
                      "the sensor drops this line: " + DataBlockBitAdvice(line) + "."};
    case TEntryTest::DataBlockNumber:
      return TFinding{number, TFindingKind::DataBlockNumber,
                      "the sensor drops this line: 'DB' must be followed by the block number, "
                      "e.g. 'DB10.DBW4'."};
    case TEntryTest::DataBlockDot:
      return TFinding{number, TFindingKind::DataBlockDot,
                      "the sensor drops this line: a data-block entry names the address inside "
                      "the block after a dot and before the colon, e.g. 'DB10.DBW0: Name'."};
  }
  return std::nullopt;
}

// A finding for a line that looks meant as an entry but does not begin with "* ".
std::optional<TFinding> MisformedEntry(const std::string& line, int number) {
  if (line.starts_with("* ")) return RejectedEntry(line, number);
  if (line.starts_with("*")) {
    return TFinding{number, TFindingKind::StarNoBlank,
                    "the line begins with '*' but no blank follows it: the sensor ignores it. "
                    "Write " +
                        Quoted("* " + TrimLeft(line.substr(1))) +
                        " (or begin a comment with another character)."};
  }
  const std::string trimmed = TrimLeft(line);
  if (trimmed.starts_with("*")) {
    return TFinding{number, TFindingKind::EntryIndented,
                    "blanks stand ahead of the '*': the sensor ignores the line. Begin the line "
                    "with '* '."};
  }
  if (LooksLikeEntry(trimmed)) {
    return TFinding{number, TFindingKind::EntryNoStar,
                    "the line looks like an entry but does not begin with '* ': the sensor "
                    "ignores it. Write " +
                        Quoted("* " + trimmed) + "."};
  }
  return std::nullopt;
}

// The profile line of each used slot of the table: accepted lines are matched to slots by their
// entry text (the line from its 3rd character, at most 99 characters), in file order.
std::vector<int> SlotLines(const std::vector<std::string>& lines, const TProfile& profile,
                           const std::string& scan_filter, const std::string& area_filter) {
  std::vector<std::pair<std::string, int>> accepted;
  for (size_t i = 0; i < lines.size() && accepted.size() < kEntrySlots; ++i) {
    if (lines[i].starts_with("* ") && AcceptsEntry(lines[i], scan_filter, area_filter)) {
      accepted.emplace_back(Copy(lines[i], 3), static_cast<int>(i) + 1);
    }
  }
  std::vector<bool> used(accepted.size(), false);
  std::vector<int> slot_lines;
  for (const std::string& slot : profile.Entries) {
    if (slot == kEmptySlot) break;
    int line = 0;
    for (size_t j = 0; j < accepted.size() && line == 0; ++j) {
      if (!used[j] && accepted[j].first == slot) {
        used[j] = true;
        line = accepted[j].second;
      }
    }
    slot_lines.push_back(line);
  }
  return slot_lines;
}

std::string InvalidAddressReason(const TParsedEntry& address) {
  const std::string& text = address.OriginalText;
  if (address.IsNumbered()) {
    return Quoted(address.Address) + " names no " + ElementWord(address) + ": its number is 0 to " +
           IntToStr(kHighestElementNumber) + ", written right after the letter (" +
           Quoted(address.AreaCode + "5") + ")";
  }
  if (text.find(':') == std::string::npos) {
    return "no ':' follows the address, so the sensor finds no byte address";
  }
  const std::string written = AddressPart(text);
  if (written.find_first_of(" \t") != std::string::npos) {
    std::string joined;
    for (char c : written) {
      if (c != ' ' && c != '\t') joined += c;
    }
    return "a blank stands inside the address " + Quoted(written) + "; write " + Quoted(joined);
  }
  return "the address " + Quoted(written) +
         " holds no whole number where the sensor expects "
         "the byte address (and the bit number after a dot)";
}

// The name of the type a type word gives on an entry of the given width, as the sensor decodes it
// when the word stands in the type field.
std::string TypeOnWidth(TEntryWidth width, std::string_view word) {
  return std::string(EntryValueType(width, ";;" + std::string(word)).NameOn(width));
}

// The type word the sensor recognises in a field, or empty: the word must be followed by a blank
// or, in the last field, may end it.
std::string_view RecognisedType(const std::string& field, bool last) {
  std::string_view word;
  return TypeOfField(field, last, &word) != nullptr ? word : std::string_view();
}

void CheckType(const TCheckedEntry& entry, TFindings* findings) {
  const TParsedEntry& parsed = entry.Parsed;
  const TEntryWidth width = parsed.Width;
  const std::string& text = parsed.EntryText;
  const std::string address = parsed.Address;
  const std::vector<std::string> fields = Fields(text);
  auto add = [&](TFindingKind kind, const std::string& message) {
    findings->push_back({entry.Line, kind, message});
  };

  if (width == TEntryWidth::Bit) {
    if (fields.size() >= 3) {
      // The rewrite keeps the thresholds, which follow the unit of an entry without a type.
      const std::vector<std::string> written = Fields(parsed.OriginalText);
      const std::string rewrite =
          written[0] + ";" + written[1] + (parsed.Options.empty() ? "" : " " + parsed.Options);
      add(TFindingKind::TypeIgnored, "a bit has no type: the unit of " + Quoted(address) +
                                         " is everything after the first "
                                         "';', so the monitor shows " +
                                         Quoted(parsed.Unit) + ". Write " + Quoted(rewrite) + ".");
    }
    return;
  }
  if (parsed.IsNumbered()) {
    if (fields.size() >= 3 && !Trim(fields[2]).empty() && !IsOptionWord(Trim(fields[2]))) {
      add(TFindingKind::TypeIgnored,
          "a " + ElementWord(parsed) + " has no type word: the sensor reads " + Quoted(address) +
              " as " + TypeInWords(*parsed.Type, width, parsed.Bytes) + " and ignores " +
              Quoted(Trim(fields[2])) + ". Write " + Quoted(fields[0] + ";" + fields[1]) + ".");
    }
    return;
  }
  const std::string sensor_type(parsed.Type->NameOn(width));
  const std::string unit_word = fields.size() >= 2 ? Trim(fields[1]) : std::string();
  const std::string unit_meant(MeantTypeWord(unit_word));
  const std::string_view typed =
      fields.size() >= 3 ? RecognisedType(fields[2], fields.size() == 3) : std::string_view();
  // A word of the type field is suggested only where the width can hold its type.
  const bool holds = unit_meant.empty() ||
                     FindTypeWord(unit_meant)->Place == TWordPlace::AfterSemicolon ||
                     EntryValueType(width, ";;" + unit_meant).DecodesWidth(width);
  if (!unit_meant.empty() && typed.empty() && holds &&
      TypeOnWidth(width, unit_meant) != sensor_type) {
    add(TFindingKind::TypeInUnit,
        Quoted(unit_word) +
            " stands where the unit goes (Name;Unit;Type): the sensor shows it as "
            "the unit and reads " +
            Quoted(address) + " as " + sensor_type + ". Write " +
            Quoted(fields[0] + ";;" + unit_meant) + " or with a unit between the two ';'.");
    return;
  }
  if (fields.size() < 3) return;
  if (typed.empty()) {
    // Options without a type word leave the type to the width.
    const std::string third = Trim(fields[2]);
    if (third.empty() || IsOptionWord(third)) return;
    const std::string meant(MeantTypeWord(fields[2]));
    // Both kinds of words, each with where it counts; a word meant as one of them is answered
    // with its spelling.
    add(TFindingKind::UnknownType,
        "the type word " + Quoted(fields[2]) + " is not one the sensor knows (" +
            TypeWordList(", ", ", ", TWordPlace::AfterSemicolon) + ", or " +
            TypeWordList(", ", ", ", TWordPlace::TypeField) +
            " as the first word after the second ';', in exactly this letter case, last in the "
            "line or followed by a blank): it reads " +
            Quoted(address) + " as " + TypeInWords(*parsed.Type, width, parsed.Bytes) + "." +
            (meant.empty() ? std::string() : " Write " + Quoted(meant) + "."));
    return;
  }
  // The words of the type field win over the others and apply on every width.
  if (FindTypeWord(typed)->Place == TWordPlace::TypeField) return;
  // A word not looked for on the width, and a type's name on a double word written on a word,
  // leave the entry to the default.
  const TTypeWord& word = *FindTypeWord(typed);
  const TValueType& type = *TypeOfField(typed, true);
  const TValueType& fallback = DefaultValueType();
  if ((word.LookedFor & WidthBit(width)) == 0) {
    add(TFindingKind::TypeIgnored,
        "a " + std::string(WidthWord(width)) + " has no type " + std::string(typed) +
            ": the sensor reads " + Quoted(address) + " as " +
            TypeInWords(fallback, width, WidthBytes(width)) +
            ". Use a double word (ED, AD, MD or DBn.DBD) for " + std::string(typed) + ".");
  } else if (width == TEntryWidth::Word && !type.DoubleWordName.empty() &&
             EqualsIgnoringCase(typed, type.DoubleWordName)) {
    add(TFindingKind::TypeIgnored,
        "a word has no type " + std::string(type.DoubleWordName) + ": the sensor reads " +
            Quoted(address) + " as " + TypeInWords(type, width, WidthBytes(width)) +
            ". Write 'Signed' for -32768 to 32767, or use a double word.");
  } else if (TypeOnWidth(width, typed) != sensor_type) {
    add(TFindingKind::TypeIgnored, "another type word in the line wins over " + Quoted(typed) +
                                       ": the sensor reads " + Quoted(address) + " as " +
                                       sensor_type + ".");
  }
}

// How the findings on a text entry (one that IsText and GivesValue) begin: "'DB10.DBB8' is read
// as String[20], a text".
std::string ReadAsText(const TParsedEntry& parsed) {
  return Quoted(parsed.Address) + " is read as " +
         TypeNameOfEntry(*parsed.Type, parsed.Width, parsed.Bytes) + ", a text";
}

// Thresholds whose range cannot be read, or that stand on a text: the Nagios dialect cannot judge
// the entry.
void CheckThresholds(const TCheckedEntry& entry, TFindings* findings) {
  const TParsedEntry& parsed = entry.Parsed;
  const TThresholds& limits = parsed.Limits;
  if (parsed.GivesValue() && parsed.IsText() && (limits.Warn || limits.Crit)) {
    findings->push_back(
        {entry.Line, TFindingKind::ThresholdOnText,
         ReadAsText(parsed) +
             ", which no warn= or crit= range can judge (a range judges numbers): the "
             "Nagios dialect reports this entry as UNKNOWN on every scan, the Prometheus dialect "
             "gives it no threshold state. Remove the thresholds from the line."});
  }
  for (const std::string& word : limits.Malformed) {
    findings->push_back(
        {entry.Line, TFindingKind::BadThreshold,
         Quoted(word) +
             " is no range: the Nagios dialect reports this entry as UNKNOWN on every scan "
             "(the other dialects ignore it). Write a range as 10, 10:, ~:10, 10:20 or @10:20, "
             "e.g. 'warn=80'."});
  }
}

void CheckReadEntry(const TCheckedEntry& entry, TFindings* findings) {
  const TParsedEntry& address = entry.Parsed;
  const std::string written = address.Address;
  auto add = [&](TFindingKind kind, const std::string& message) {
    findings->push_back({entry.Line, kind, message});
  };
  if (!address.Valid) {
    add(TFindingKind::InvalidAddress,
        InvalidAddressReason(address) +
            ". The sensor reports 'Invalid address' for this entry on every scan.");
    return;
  }
  // A health entry has no area code; its row in the list of entries explains it.
  if (address.IsHealth()) {
    if (address.ShapeError == TReadingError::BadExpect) {
      add(TFindingKind::BadExpect,
          address.ShapeProblem + ": the sensor reports it as a read error on every scan.");
    }
    return;
  }
  if (address.Width == TEntryWidth::None) {
    add(TFindingKind::UnknownAreaCode,
        Quoted(address.AreaCode) +
            " is no area code the sensor reads (EB, EW, ED, EX, the same "
            "with A and M, or DBn.DBB, DBn.DBW, DBn.DBD): the entry gives no channel and no "
            "message.");
    return;
  }
  const bool data_block_named = address.OriginalText.starts_with("DB") &&
                                address.OriginalText.size() > 2 && IsDigit(address.OriginalText[2]);
  if (address.Area == 'D' && !data_block_named) {
    add(TFindingKind::NoDataBlock,
        Quoted(written) + " names no data block: the sensor reads data block " +
            IntToStr(address.DbNumber) +
            ", carried over from the data-block entry before it in read order (0 when there is "
            "none). Write the "
            "block as DBn.DB" +
            Copy(written, 2) + ".");
  }
  if (address.Width == TEntryWidth::Bit) {
    if (written.find('.') == std::string::npos) {
      add(TFindingKind::BitNumber,
          Quoted(written) + " names no bit: the sensor uses bit " + IntToStr(address.BitNumber) +
              ", carried over from the last entry before it in read order that names a bit. "
              "Write the bit after a "
              "dot, e.g. " +
              Quoted(written + ".0") + ".");
    } else if (address.ShapeError == TReadingError::BitNumber) {
      add(TFindingKind::BitNumber, "the bit number of " + Quoted(written) +
                                       " must be 0 to 7; the sensor reports a read error for "
                                       "this entry on every scan.");
    }
  }
  if (address.ShapeError == TReadingError::BadScaling) {
    add(TFindingKind::BadScaling, address.ShapeProblem +
                                      ". The sensor reports a read error for this entry on every "
                                      "scan.");
    return;
  }
  if (address.ShapeError == TReadingError::WrongWidth) {
    const bool double_word = address.Type->DecodesWidth(TEntryWidth::DoubleWord);
    const std::string letter = double_word ? "D" : "W";
    add(TFindingKind::WrongWidth,
        Quoted(written) + " is a " + std::string(WidthWord(address.Width)) + ", and " +
            std::string(address.Type->WrongWidthText) +
            ": the sensor reports a read error for this entry on every scan. Write a " +
            (double_word ? "double word" : "word") + " (" +
            std::string(1, written.empty() ? 'M' : written[0]) + letter + "... or DBn.DB" + letter +
            "...) or the type Int.");
    return;
  }
  if (address.ShapeError == TReadingError::TypeLength) {
    add(TFindingKind::TypeLength, address.ShapeErrorText +
                                      ": the sensor reports a read error for this entry on every "
                                      "scan.");
    return;
  }
  CheckType(entry, findings);
}

}  // namespace

void CheckChannelLimits(const std::vector<TCheckedEntry>& entries, TFindings* findings) {
  for (const TCheckedEntry& entry : entries) {
    const TThresholds& limits = entry.Parsed.Limits;
    for (const auto& [word, range] :
         {std::pair{"warn=", &limits.Warn}, std::pair{"crit=", &limits.Crit}}) {
      if (!*range || !(*range)->AlertInside) continue;
      findings->push_back(
          {entry.Line, TFindingKind::InsideRange,
           Quoted(word + (*range)->Text) +
               " alerts inside its range, which the monitor's channel limits cannot say: the XML "
               "dialect gives this entry no limit for it (the Nagios and Prometheus dialects "
               "judge it). A range without '@' is a minimum, a maximum or both."});
    }
  }
}

bool GivesChannel(const TCheckedEntry& entry, const TDialectInfo& dialect) {
  return entry.Parsed.GivesValue() &&
         (!entry.Parsed.IsText() || dialect.Texts == TTextShown::Channel);
}

void CheckTextEntries(const std::vector<TCheckedEntry>& entries, std::optional<TDialect> dialect,
                      TFindings* findings) {
  if (!dialect || DialectInfo(*dialect).Texts != TTextShown::LeftOut) return;
  for (const TCheckedEntry& entry : entries) {
    const TParsedEntry& parsed = entry.Parsed;
    if (!parsed.GivesValue() || !parsed.IsText()) continue;
    findings->push_back(
        {entry.Line, TFindingKind::TextNoChannel,
         ReadAsText(parsed) +
             ", and the installation's dialect shows only numbers: the sensor reads the "
             "entry and leaves it out of the document. The Nagios dialect shows it as a "
             "long-text line; prfcheck --connect and s7read show the text."});
  }
}

std::vector<TCheckedEntry> CheckedEntries(const std::vector<std::string>& lines,
                                          const TProfile& profile, const std::string& scan_filter,
                                          const std::string& area_filter) {
  const std::vector<int> slot_lines = SlotLines(lines, profile, scan_filter, area_filter);
  std::vector<TCheckedEntry> entries;
  std::vector<TParsedEntry> parsed_entries = ParseEntries(profile.Entries);
  for (size_t i = 0; i < parsed_entries.size(); ++i) {
    entries.push_back(TCheckedEntry{slot_lines[i], std::move(parsed_entries[i])});
  }
  return entries;
}

void CheckEntries(const std::vector<std::string>& lines, const TProfile& profile,
                  const std::vector<TCheckedEntry>& entries, TFindings* findings) {
  size_t accepted = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    // A line behind a byte order mark is lost to the sensor; the mark has its own finding.
    if (i == 0 && lines[0].starts_with(kUtf8ByteOrderMark)) continue;
    if (lines[i].starts_with("* ") && AcceptsEntry(lines[i], "All", "")) {
      if (++accepted > kEntrySlots) {
        findings->push_back({number, TFindingKind::EntryDropped,
                             "the sensor keeps the first " + IntToStr(kEntrySlots) +
                                 " entries of a profile and drops this one. Split the profile."});
      }
      continue;
    }
    if (auto finding = MisformedEntry(lines[i], number)) findings->push_back(*finding);
  }
  for (const TCheckedEntry& entry : entries) {
    CheckReadEntry(entry, findings);
    CheckThresholds(entry, findings);
  }
  const std::vector<int> slot_lines = SlotLines(lines, profile, "All", "");
  for (size_t slot = kEntriesRead; slot < slot_lines.size(); ++slot) {
    findings->push_back({slot_lines[slot], TFindingKind::EntryNotRead,
                         "the sensor reads the first " + IntToStr(kEntriesRead) +
                             " entries in read order (inputs, outputs, flags, data blocks, each "
                             "by address); this one comes later and is not read. Split the "
                             "profile."});
  }
  if (accepted == 0) {
    findings->push_back({0, TFindingKind::NoEntries,
                         "no line is an entry the sensor accepts: a scan gives no channel. Entry "
                         "lines look like '* MW10: Speed;rpm;Int'."});
  }
}

}  // namespace kelvarn
