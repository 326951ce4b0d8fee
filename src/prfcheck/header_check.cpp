#include "prfcheck/header_check.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/text.h"
#include "plc/connect_plc.h"
#include "prfcheck/text_check.h"
#include "profile/read_profile.h"

namespace kelvarn {
namespace {

constexpr std::string_view kError1007 =
    "the sensor stops with Error 1007 (Profile Parameters invalid...)";

bool IsRequired(std::string_view key) {
  return key == kIpKey || key == kRackKey || key == kSlotKey;
}

// The key's 12 characters before its blank, e.g. "SPS-Slot...:".
std::string_view KeyLabel(std::string_view key) { return key.substr(0, key.size() - 1); }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// A key's letters without dots, colon and blanks, in upper case: "SPS-SLOT".
std::string KeyCore(std::string_view text) {
  std::string core;
  for (char c : text) {
    if (c != '.' && c != ':' && c != ' ' && c != '\t') core += c;
  }
  return Upper(core);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// Line i (0-based) as the sensor sees it, without a byte order mark ahead of line 1: that mark
// has a finding of its own.
std::string_view SeenLine(const std::vector<std::string>& lines, size_t i) {
  std::string_view line = lines[i];
  if (i == 0 && line.starts_with(kUtf8ByteOrderMark)) line.remove_prefix(kUtf8ByteOrderMark.size());
  return line;
}

// The lines (1-based) that begin with the key, in file order.
std::vector<int> KeyLines(const std::vector<std::string>& lines, std::string_view key) {
  std::vector<int> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with(key)) found.push_back(static_cast<int>(i) + 1);
  }
  return found;
}

// The key a line that is no header line was probably meant for, and what keeps the sensor from
// seeing it; false for a line that looks like no key at all.
bool MisspeltKey(std::string_view line, std::string_view* key, TFindingKind* kind,
                 std::string* what) {
  const size_t colon = line.find(':');
  std::string_view label = line.substr(0, colon);
  if (colon == std::string_view::npos)
    label = line.substr(0, line.find_first_of(" \t", line.find_first_not_of(" \t")));
  const std::string core = KeyCore(label);
  if (core.empty()) return false;
  const auto match = std::find_if(kHeaderKeys.begin(), kHeaderKeys.end(),
                                  [&](std::string_view k) { return KeyCore(k) == core; });
  if (match == kHeaderKeys.end()) return false;
  *key = *match;
  const std::string_view wanted = KeyLabel(*key);
  std::string_view written =
      line.substr(0, colon == std::string_view::npos ? line.size() : colon + 1);
  if (line.starts_with(' ') || line.starts_with('\t')) {
    *kind = TFindingKind::KeyIndented;
    *what = "blanks stand ahead of the key; it must begin the line";
  } else if (colon == std::string_view::npos) {
    *kind = TFindingKind::KeyNoBlank;
    *what = "the key lacks its colon";
  } else if (Upper(written) != Upper(wanted)) {
    *kind = TFindingKind::KeyDots;
    *what = "the key is written " + Quoted(written) + " but must be exactly " + Quoted(wanted) +
            " (" + std::to_string(std::count(wanted.begin(), wanted.end(), '.')) +
            " dots; with the blank after the colon the key is 13 characters)";
  } else if (written != wanted) {
    *kind = TFindingKind::KeyCase;
    *what = "the key is written " + Quoted(written) + " but must be " + Quoted(wanted) +
            ", upper and lower case as shown";
  } else {
    *kind = TFindingKind::KeyNoBlank;
    *what = "no blank follows the colon";
  }
  return true;
}

void CheckMisspeltKeys(const std::vector<std::string>& lines,
                       std::vector<std::string_view>* misspelt, TFindings* findings) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = SeenLine(lines, i);
    if (std::any_of(kHeaderKeys.begin(), kHeaderKeys.end(),
                    [&](std::string_view key) { return line.starts_with(key); })) {
      continue;
    }
    std::string_view key;
    TFindingKind kind;
    std::string what;
    if (!MisspeltKey(line, &key, &kind, &what)) continue;
    misspelt->push_back(key);
    const size_t colon = line.find(':');
    // Without a colon the value is what follows the key's word.
    const size_t value_start = colon != std::string_view::npos
                                   ? colon + 1
                                   : line.find_first_of(" \t", line.find_first_not_of(" \t"));
    const std::string value =
        Trim(value_start == std::string_view::npos ? std::string_view() : line.substr(value_start));
    std::string text = what + ", so the sensor ignores the line";
    const bool given = !KeyLines(lines, key).empty();
    if (IsRequired(key) && !given) text += "; without it " + std::string(kError1007);
    text += ". Write it as " + Quoted(std::string(key) + value) + ".";
    findings->push_back({static_cast<int>(i) + 1, kind, text});
  }
}

void CheckRepeatedKeys(const std::vector<std::string>& lines, TFindings* findings) {
  for (std::string_view key : kHeaderKeys) {
    const std::vector<int> found = KeyLines(lines, key);
    for (size_t k = 0; k + 1 < found.size(); ++k) {
      findings->push_back(
          {found[k], TFindingKind::KeyRepeated,
           Quoted(KeyLabel(key)) + " is given again on line " + std::to_string(found.back()) +
               "; the sensor uses only that last line, value " +
               Quoted(Copy(lines[found.back() - 1], static_cast<int>(key.size()) + 1)) + "."});
    }
  }
}

// The required values: present, not empty, rack and slot whole numbers without blanks.
void CheckRequired(const std::vector<std::string>& lines, const TProfile& ctx,
                   const std::vector<std::string_view>& misspelt, TFindings* findings) {
  const std::pair<std::string_view, const std::string*> required[] = {
      {kIpKey, &ctx.IpText}, {kRackKey, &ctx.RackText}, {kSlotKey, &ctx.SlotText}};
  for (const auto& [key, value] : required) {
    const std::vector<int> found = KeyLines(lines, key);
    const std::string label(KeyLabel(key));
    if (found.empty()) {
      // A misspelt line for the key has its own finding, which says the same.
      if (std::find(misspelt.begin(), misspelt.end(), key) != misspelt.end()) continue;
      findings->push_back(
          {0, TFindingKind::MissingKey,
           Quoted(label) + " is missing: " + std::string(kError1007) + ". Add a line such as " +
               Quoted(std::string(key) + (key == kIpKey ? "192.168.0.10" : "0")) + "."});
      continue;
    }
    const int line = found.back();
    if (value->empty()) {
      findings->push_back({line, TFindingKind::EmptyValue,
                           Quoted(label) + " has no value: " + std::string(kError1007) + "."});
      continue;
    }
    const std::string trimmed = Trim(*value);
    if (trimmed != *value) {
      const std::string where = value->front() <= ' ' ? "ahead of" : "after";
      std::string effect = key == kIpKey
                               ? "the library refuses an address with a blank, so every scan "
                                 "fails to connect"
                               : std::string(kError1007);
      findings->push_back({line, TFindingKind::BlankInValue,
                           "a blank (or tab) stands " + where + " the value " + Quoted(*value) +
                               ": " + effect + ". Write " + Quoted(std::string(key) + trimmed) +
                               "."});
      continue;
    }
    int32_t number = 0;
    if (key != kIpKey && !ParseDecimal(*value, &number)) {
      findings->push_back({line, TFindingKind::NotANumber,
                           "the value " + Quoted(*value) +
                               " is not a whole decimal number: " + std::string(kError1007) + "."});
    }
  }
}

// The TSAP the sensor makes of a profile text, as HH.HH.
void CheckConnection(const std::vector<std::string>& lines, const TProfile& ctx,
                     TFindings* findings) {
  const std::vector<int> type_lines = KeyLines(lines, kTypeKey);
  const int type_line = type_lines.empty() ? 0 : type_lines.back();
  const std::string type = Upper(Trim(ctx.PlcType));
  if (type.starts_with("LOGO") && ctx.PlcType != "LOGO!") {
    findings->push_back(
        {type_line, TFindingKind::LogoWithoutBang,
         "the type " + Quoted(ctx.PlcType) +
             " is not exactly 'LOGO!': the sensor connects to it by rack and slot like an S7 "
             "controller, not by the TSAPs of SPS-Local and SPS-Remote. Write 'SPS-Type...: "
             "LOGO!'."});
  }
  if (ctx.PlcType == "LOGO!") {
    for (const auto& [key, text] :
         {std::pair{kLocalKey, &ctx.LocalTsapText}, std::pair{kRemoteKey, &ctx.RemoteTsapText}}) {
      const std::vector<int> found = KeyLines(lines, key);
      if (IsTsapText(*text)) continue;
      const std::string label(KeyLabel(key));
      findings->push_back(
          {found.empty() ? type_line : found.back(), TFindingKind::BadTsap,
           found.empty()
               ? "a LOGO! module is reached by TSAPs, but " + Quoted(label) +
                     " is missing: the sensor sends TSAP 00.00. Add it, e.g. " +
                     Quoted(std::string(key) + (key == kLocalKey ? "01.00" : "02.00")) + "."
               : "the TSAP " + Quoted(*text) +
                     " is not two hexadecimal bytes with a dot (HH.HH): the sensor sends " +
                     "TSAP " + TsapShown(*text) + " instead. Write e.g. " +
                     Quoted(std::string(key) + (key == kLocalKey ? "01.00" : "02.00")) + "."});
    }
  }
  const std::vector<int> conn_lines = KeyLines(lines, kConnTypeKey);
  if (!conn_lines.empty() && ctx.ConnType == 0) {
    findings->push_back(
        {conn_lines.back(), TFindingKind::UnknownConnType,
         "the connection type " + Quoted(Copy(lines[conn_lines.back() - 1], 14)) +
             " is not recognised: only the first character counts, and it must be an upper-case "
             "P (PG), O (OP) or S (S7 Basic); the sensor sends connection type 0, which "
             "controllers refuse. Write 'SPS-ConTyp.: PG', 'SPS-ConTyp.: OP' or "
             "'SPS-ConTyp.: S7 Basic'."});
  }
}

std::string TsapValueShown(const std::string& text) {
  return Quoted(text) + ", sent as TSAP " + TsapShown(text);
}

}  // namespace

std::vector<THeaderValue> DescribeHeader(const std::vector<std::string>& lines,
                                         const TProfile& ctx) {
  const bool logo = ctx.PlcType == "LOGO!";
  std::vector<THeaderValue> header;
  for (std::string_view key : kHeaderKeys) {
    const std::vector<int> found = KeyLines(lines, key);
    THeaderValue value{key, found.empty() ? 0 : found.back(), ""};
    int32_t number = 0;
    if (key == kIpKey) {
      value.Shown = ctx.IpText.empty() ? "none" : Quoted(ctx.IpText);
    } else if (key == kRackKey || key == kSlotKey) {
      const std::string& text = key == kRackKey ? ctx.RackText : ctx.SlotText;
      value.Shown = ParseDecimal(text, &number) ? IntToStr(number)
                    : text.empty()              ? "none"
                                                : "none (" + Quoted(text) + " is no number)";
    } else if (key == kTypeKey) {
      value.Shown =
          Quoted(ctx.PlcType) + (logo ? ": a LOGO! module, connected by TSAPs, clock not read"
                                      : ": connected by rack and slot");
    } else if (key == kLocalKey || key == kRemoteKey) {
      const std::string& text = key == kLocalKey ? ctx.LocalTsapText : ctx.RemoteTsapText;
      value.Shown = logo ? TsapValueShown(text) : Quoted(text) + " (used only for LOGO!)";
    } else if (key == kConnTypeKey) {
      value.Shown = IntToStr(ctx.ConnType) + " (" + ConnectionTypeName(ctx.ConnType) + ")" +
                    (logo ? ", not used for LOGO!" : "");
    } else if (key == kProfileKey) {
      value.Shown = Quoted(ctx.ProfileName);
    } else {
      value.Shown = Quoted(ctx.Description);
    }
    header.push_back(value);
  }
  return header;
}

void CheckHeader(const std::vector<std::string>& lines, const TProfile& ctx, TFindings* findings) {
  std::vector<std::string_view> misspelt;
  CheckMisspeltKeys(lines, &misspelt, findings);
  CheckRepeatedKeys(lines, findings);
  CheckRequired(lines, ctx, misspelt, findings);
  CheckConnection(lines, ctx, findings);
}

bool StopsWith1007(const TProfile& ctx) {
  TConnection connection;
  return !ProfileConnection(ctx, &connection);
}

}  // namespace kelvarn
