#include "output/nagios_document.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/plugin_verdict.h"

namespace kelvarn {
namespace {

// A channel as the decoding gives it; `limits` is what follows the type word in the profile.
TChannel Channel(const std::string& name, const std::string& number, const std::string& unit,
                 const std::string& limits = "", const std::string& value = "") {
  TChannel channel;
  channel.Name = name;
  channel.Number = number;
  channel.Value = value.empty() ? number : value;
  channel.Unit = unit;
  channel.Limits = EntryThresholds("x;;Int " + limits);
  // The value as decoding would type it: a decimal as a Real, a whole number as an integer,
  // no number as a Real NaN.
  if (number.empty()) {
    channel.Reading.Form = TValueForm::Single;
    channel.Reading.RealBits = 0x7FC00000;
  } else if (number.find('.') != std::string::npos) {
    channel.Reading.Form = TValueForm::Single;
    channel.Reading.RealBits = std::bit_cast<uint32_t>(std::strtof(number.c_str(), nullptr));
  } else {
    channel.Reading = SignedValue(std::strtoll(number.c_str(), nullptr, 10));
  }
  return channel;
}

// A BCD channel whose digits include one above 9: the PRTG dialects show -1, which is no number.
TChannel BcdNoNumber(const std::string& name, const std::string& limits) {
  TChannel channel = Channel(name, "", "pcs", limits, "-1");
  channel.Reading.Form = TValueForm::NotANumber;
  return channel;
}

// A text channel (a STRING) holding "ab".
TChannel TextChannel(const std::string& name, const std::string& limits) {
  TChannel channel = Channel(name, "", "", limits, "ab");
  channel.Reading = TextValue("ab");
  return channel;
}

struct TCase {
  const char* Why;
  TPluginResult Result;
  TPluginState State;
  std::string Text;
};

TEST(NagiosDocumentTest, DocumentsAndTheirState) {
  using S = TPluginState;
  const TChannel speed = Channel("MW10: Speed", "300", "rpm");
  const std::vector<TCase> cases = {
      {"all values read, every guideline unit and an unknown one",
       {{Channel("MD0: Up", "12", "s"), Channel("MD4: Cycle", "7", "ms"),
         Channel("MD8: Jitter", "3", "us"), Channel("MW12: Valve", "45", "%"),
         Channel("MD14: Free", "1024", "B"), Channel("MD18: Used", "20", "KB"),
         Channel("MD22: Log", "5", "MB"), Channel("MD26: Disk", "1", "TB"),
         Channel("MD30: Starts", "99", "c"), Channel("DB1.DBD0: Level", "21.3", "m", "", "21.299"),
         Channel("MW34: Small", "1", "kb")},
        {},
        ""},
       S::Ok,
       "S7 OK - Boiler house: 11 values read | 'MD0: Up'=12s;;;; 'MD4: Cycle'=7ms;;;; "
       "'MD8: Jitter'=3us;;;; 'MW12: Valve'=45%;;;; 'MD14: Free'=1024B;;;; "
       "'MD18: Used'=20KB;;;; 'MD22: Log'=5MB;;;; 'MD26: Disk'=1TB;;;; 'MD30: Starts'=99c;;;; "
       "'DB1.DBD0: Level'=21.3;;;; 'MW34: Small'=1;;;;\n"},
      {"labels with blanks, quotes and '='",
       {{Channel("MW0: it's a=b", "1", ""), Channel("MW2:  two  blanks ", "-2", "")}, {}, ""},
       S::Ok,
       "S7 OK - Boiler house: 2 values read | 'MW0: it_s a_b'=1;;;; "
       "'MW2:  two  blanks '=-2;;;;\n"},
      {"a read error among good values",
       {{speed, Channel("MW14: Flow", "5", "", "crit=10")},
        {"MW12: Level - MW-Read: CPU : Address out of range"},
        ""},
       S::Critical,
       "S7 CRITICAL - MW12: Level - MW-Read: CPU : Address out of range | "
       "'MW10: Speed'=300;;;; 'MW14: Flow'=5;;10;;\n"
       "MW12: Level - MW-Read: CPU : Address out of range\n"},
      {"a failed connection",
       {{}, {"Unit Connection: TCP : Connection refused"}, ""},
       S::Critical,
       "S7 CRITICAL - Unit Connection: TCP : Connection refused\n"
       "Unit Connection: TCP : Connection refused\n"},
      {"a setup error",
       {{}, {}, "Error 1006: Profile /etc/kelvarn/Plant1.Prf missing..."},
       S::Unknown,
       "S7 UNKNOWN - Error 1006: Profile /etc/kelvarn/Plant1.Prf missing...\n"},
      {"warn and crit that do not fire",
       {{Channel("MW0: A", "10", "", "warn=10 crit=20"), Channel("MW2: B", "10", "", "warn=10:"),
         Channel("MW4: C", "10", "", "warn=~:10"), Channel("MW6: D", "15", "", "crit=10:20"),
         Channel("MW8: E", "21", "", "crit=@10:20")},
        {},
        ""},
       S::Ok,
       "S7 OK - Boiler house: 5 values read | 'MW0: A'=10;10;20;; 'MW2: B'=10;10:;;; "
       "'MW4: C'=10;~:10;;; 'MW6: D'=15;;10:20;; 'MW8: E'=21;;@10:20;;\n"},
      {"each kind of range firing",
       {{Channel("MW0: A", "11", "", "warn=10"), Channel("MW2: B", "9.5", "", "warn=10:"),
         Channel("MW4: C", "10.001", "", "warn=~:10"), Channel("MW6: D", "-1", "", "warn=0:20"),
         Channel("MW8: E", "10", "", "warn=@10:20")},
        {},
        ""},
       S::Warning,
       "S7 WARNING - Boiler house: 5 values read, WARNING: MW0: A = 11 (warn=10) | "
       "'MW0: A'=11;10;;; 'MW2: B'=9.5;10:;;; 'MW4: C'=10.001;~:10;;; 'MW6: D'=-1;0:20;;; "
       "'MW8: E'=10;@10:20;;;\n"
       "WARNING: MW0: A = 11 (warn=10)\nWARNING: MW2: B = 9.5 (warn=10:)\n"
       "WARNING: MW4: C = 10.001 (warn=~:10)\nWARNING: MW6: D = -1 (warn=0:20)\n"
       "WARNING: MW8: E = 10 (warn=@10:20)\n"},
      {"the worst state wins, crit over warn in one channel",
       {{Channel("MW0: Level", "50", "%", "warn=40"),
         Channel("DB1.DBD0: Heat", "96.5", "C", "warn=80 crit=95")},
        {},
        ""},
       S::Critical,
       "S7 CRITICAL - Boiler house: 2 values read, CRITICAL: DB1.DBD0: Heat = 96.5 C (crit=95) | "
       "'MW0: Level'=50%;40;;; 'DB1.DBD0: Heat'=96.5;80;95;;\n"
       "WARNING: MW0: Level = 50 % (warn=40)\nCRITICAL: DB1.DBD0: Heat = 96.5 C (crit=95)\n"},
      {"a threshold that cannot be read",
       {{Channel("MW0: A", "1", "", "warn=high crit=5")}, {}, ""},
       S::Unknown,
       "S7 UNKNOWN - Boiler house: 1 value read, UNKNOWN: MW0: A: warn=high is no range (10, 10:, "
       "~:10, 10:20 or @10:20) | 'MW0: A'=1;;5;;\n"
       "UNKNOWN: MW0: A: warn=high is no range (10, 10:, ~:10, 10:20 or @10:20)\n"},
      {"a value that is no number, judged and not",
       {{Channel("DB1.DBD0: Dead", "", "", "", "NAN"),
         Channel("DB1.DBD4: Hot", "", "", "crit=5", "INF"), speed},
        {},
        ""},
       S::Unknown,
       "S7 UNKNOWN - Boiler house: 3 values read, UNKNOWN: DB1.DBD4: Hot = INF is no number: not "
       "in the performance data | 'MW10: Speed'=300;;;;\n"
       "DB1.DBD0: Dead = NAN is no number: not in the performance data\n"
       "UNKNOWN: DB1.DBD4: Hot = INF is no number: not in the performance data\n"},
      // Never graphed as -1, nor judged as -1 (which crit=0:9999 would call CRITICAL).
      {"BCD digits above 9, judged and not",
       {{BcdNoNumber("MW2: Count", ""), BcdNoNumber("MW4: Parts", "crit=0:9999"), speed}, {}, ""},
       S::Unknown,
       "S7 UNKNOWN - Boiler house: 3 values read, UNKNOWN: MW4: Parts holds a BCD digit above 9, "
       "which is no number: not in the performance data | 'MW10: Speed'=300;;;;\n"
       "MW2: Count holds a BCD digit above 9, which is no number: not in the performance data\n"
       "UNKNOWN: MW4: Parts holds a BCD digit above 9, which is no number: not in the performance "
       "data\n"},
      // A text has no number: thresholds on it cannot be judged, read or not.
      {"thresholds on a text",
       {{TextChannel("DB1.DBB0: Tag", ""), TextChannel("DB1.DBB6: Recipe", "warn=1"),
         TextChannel("DB1.DBB12: Batch", "warn=~:5 crit=high")},
        {},
        ""},
       S::Unknown,
       "S7 UNKNOWN - Boiler house: 3 values read, UNKNOWN: DB1.DBB6: Recipe is a text, which "
       "warn=1 cannot judge\n"
       "DB1.DBB0: Tag = \"ab\"\n"
       "DB1.DBB6: Recipe = \"ab\"\n"
       "UNKNOWN: DB1.DBB6: Recipe is a text, which warn=1 cannot judge\n"
       "DB1.DBB12: Batch = \"ab\"\n"
       "UNKNOWN: DB1.DBB12: Batch is a text, which warn=~:5 crit=high cannot judge\n"},
      {"a '|' and a line break in texts",
       {{Channel("MW0: in|out", "1", "")}, {"MW2: a\r\nb|c - MW-Read: x"}, ""},
       S::Critical,
       "S7 CRITICAL - MW2: a  b/c - MW-Read: x | 'MW0: in|out'=1;;;;\nMW2: a  b/c - MW-Read: x\n"},
  };
  for (const TCase& c : cases) {
    const TNagiosDocument document = RenderNagios(c.Result, "Boiler house");
    EXPECT_EQ(document.Text, c.Text) << c.Why;
    EXPECT_EQ(document.State, c.State) << c.Why;
    EXPECT_EQ(PluginVerdict(document.Text, static_cast<int>(document.State)), "") << c.Why;
  }
}

// No description: the count alone.
TEST(NagiosDocumentTest, WithoutDescription) {
  TPluginResult result;
  result.Channels.push_back(Channel("MW0: A", "1", ""));
  EXPECT_EQ(RenderNagios(result, "").Text, "S7 OK - 1 value read | 'MW0: A'=1;;;;\n");
  EXPECT_EQ(RenderNagios({}, " ").Text, "S7 OK - 0 values read\n");
}

}  // namespace
}  // namespace kelvarn
