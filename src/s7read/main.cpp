// s7read: connects to one controller as the sensor does, shows the negotiated PDU and the
// controller clock, and reads either addresses written as in a profile (MW10, DB20.DBD4;Real,
// EX0.1), each shown with its bytes and the value the sensor decodes from them, or the bytes of
// one area in hex, or (--status) the controller's own health. For the person setting up a
// profile: it answers "do rack, slot, TSAPs and addresses work, and what will the sensor show?"
// before the sensor runs.
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/area.h"
#include "common/text.h"
#include "platform/platform.h"
#include "plc/connect_plc.h"
#include "plc/error_text.h"
#include "plc/read_area.h"
#include "plc/s7client.h"
#include "profile/entry_parser.h"
#include "profile/read_profile.h"
#include "s7read/status_report.h"
#include "values/decode.h"
#include "values/value_text.h"
#include "values/value_type.h"

namespace {

using kelvarn::TEntryWidth;
using kelvarn::TParsedEntry;

const char kUsage[] =
    "usage: s7read HOST[:PORT] [options] ADDRESS[;TYPE]...\n"
    "       s7read HOST[:PORT] [options] [--area A] [--db N] [--start N] [--size N]\n"
    "       s7read HOST[:PORT] [options] --status\n"
    "\n"
    "Connects to an S7 controller or LOGO! module over ISO-on-TCP as the sensor does and shows\n"
    "the negotiated PDU length and the controller clock. Then, for each ADDRESS written as in a\n"
    "profile, the bytes read and the value the sensor decodes from them; or, in the --area form,\n"
    "the bytes of an area in hex.\n"
    "\n"
    "  HOST                 IPv4 address or host name, optionally :port (default 102)\n"
    "  ADDRESS              EB EW ED AB AW AD MB MW MD with the byte address (MW10),\n"
    "                       DBn.DBB DBn.DBW DBn.DBD (DB20.DBD4), a bit EX AX MX with .bit "
    "(EX0.1),\n"
    "                       a data-block bit DBn.DBXb.i (DB1.DBX10.3), a counter Zn or Cn (Z5:\n"
    "                       its count 0 to 999) or a timer Tn (T3: its S5TIME in seconds) of an\n"
    "                       S7-300/400, n from 0 to 65535\n"
    "  ;TYPE                a type word as in a profile entry, else the sensor's default of the\n"
    "                       width (unsigned Int, signed DInt for a double word):\n"
    "                         {types},\n"
    "                       or one of these (bytes from the address's first byte whatever its\n"
    "                       width letter, n 1..254 and 254 without [n]; times in seconds, dates\n"
    "                       as their age in seconds against the controller clock):\n"
    "{field_words}"
    "connection options:\n"
    "  --rack N             rack 0..7 (default 0)\n"
    "  --slot N             slot 0..31 (default 2; S7-1200/1500 usually 1 or 0)\n"
    "  --type T             connection type: pg, op, basic or 1..3 (default pg)\n"
    "  --local-tsap HH.HH   connect by TSAPs instead of rack and slot (LOGO!, gateways);\n"
    "  --remote-tsap HH.HH  both are needed, e.g. --local-tsap 01.00 --remote-tsap 02.00\n"
    "the --status form (instead of addresses):\n"
    "  --status             the controller's own health from its system status lists: the\n"
    "                       operating state and the cause of its last change, mode switch,\n"
    "                       protection, checksums, LEDs, connections, identity and the newest\n"
    "                       diagnostic events; a list the controller does not give is a line\n"
    "                       saying so\n"
    "the --area form (instead of addresses):\n"
    "  --area A             E (inputs), A (outputs), M (flags) or DB (default DB)\n"
    "  --db N               data block number (default 1)\n"
    "  --start N            first byte (default 0)\n"
    "  --size N             number of bytes (default 16)\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the controller or the connection fails or an address\n"
    "gives no value, 2 on bad usage. A list --status cannot read is not a failure.\n";

// One address given on the command line, parsed as the sensor parses a profile entry.
struct TProbe {
  std::string Given;  // as typed, type word included
  std::string Text;   // the address alone
  TParsedEntry Address;
  std::string Type;  // the value type the sensor decodes with; "bit" for a bit
};

struct Options {
  std::string host;
  int rack = 0;
  int slot = 2;
  int type = DROVIK_CONN_PG;
  bool by_tsap = false;
  bool has_local = false, has_remote = false;
  uint16_t local_tsap = 0, remote_tsap = 0;
  bool area_form = false;  // one of --area, --db, --start, --size given
  bool status = false;     // --status: the controller's health instead of reads
  std::string area = "DB";
  int db = 1;
  int start = 0;
  int size = 16;
  std::vector<TProbe> probes;
};

// Standard output, through the platform: it points a standard output that was closed when the
// program started at the null device (so that no socket takes its number) and reports every write
// that fails, which ends the program with a message and exit status 1.
kelvarn::TPlatform* g_os = nullptr;

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  g_os->WriteStdout(text);
  // Shown as it comes: a connection attempt may take seconds.
  if (!text.empty() && text.back() == '\n') g_os->FlushStdout();
}

bool ParseInt(const char* text, int min, int max, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// A TSAP written as a profile writes it, "01.00", read as the sensor reads it.
bool ParseTsap(std::string_view text, uint16_t* out) {
  const std::string written(text);
  if (!kelvarn::IsTsapText(written)) return false;
  *out = kelvarn::TsapFromText(written);
  return true;
}

bool ParseType(std::string_view text, int* out) {
  if (text == "pg" || text == "PG")
    *out = DROVIK_CONN_PG;
  else if (text == "op" || text == "OP")
    *out = DROVIK_CONN_OP;
  else if (text == "basic" || text == "BASIC")
    *out = DROVIK_CONN_BASIC;
  else
    return ParseInt(std::string(text).c_str(), 1, 255, out);
  return true;
}

// Why the profile's entry tests refuse an address, in words for the command line.
const char* RefusalReason(kelvarn::TEntryTest test) {
  switch (test) {
    case kelvarn::TEntryTest::DigitAfterArea:
      return "a width letter (B, W, D or X) must follow the area letter";
    case kelvarn::TEntryTest::AreaLetter:
      return "the area letter must be E, A, M or D, or Z, C or T for a counter or timer";
    case kelvarn::TEntryTest::ElementNumber:
      return "a counter or timer is written with its number right after the letter (Z5, T3)";
    case kelvarn::TEntryTest::DataBlockBit:
      return "a data-block bit is written DBn.DBXb.i, with a bit of 0 to 7";
    case kelvarn::TEntryTest::DataBlockNumber:
      return "the block number must follow DB";
    case kelvarn::TEntryTest::DataBlockDot:
      return "a data-block address is written DBn.DBB, DBn.DBW or DBn.DBD";
    default:
      return "the sensor would not read it";
  }
}

// Parses "ADDRESS[;TYPE]" as the profile entry "* ADDRESS: ADDRESS;;TYPE" is parsed: the same
// entry tests, address parsing and type words. False, after a message, when it is no address
// of the profile language.
bool ParseProbe(const std::string& given, TProbe* probe) {
  const size_t semicolon = given.find(';');
  const std::string address = given.substr(0, semicolon);
  const std::string type = semicolon == std::string::npos ? "" : given.substr(semicolon + 1);
  if (!type.empty() && kelvarn::TypeOfField(type, true) == nullptr) {
    // A word meant as one of the words profiles have always had is answered with those; any
    // other with every word there is.
    const kelvarn::TTypeWord* meant = kelvarn::FindTypeWord(kelvarn::MeantTypeWord(type));
    const bool old_word = meant != nullptr && meant->Place == kelvarn::TWordPlace::AfterSemicolon;
    const std::string words =
        old_word ? kelvarn::TypeWordList(", ", " or ", kelvarn::TWordPlace::AfterSemicolon)
                 : kelvarn::TypeWordList(", ", " or ");
    std::fprintf(stderr, "s7read: unknown type '%s' in %s (use %s)\n", type.c_str(), given.c_str(),
                 words.c_str());
    return false;
  }
  const std::string line = "* " + address + ": " + address + (type.empty() ? "" : ";;" + type);
  const kelvarn::TEntryTest refused = kelvarn::FailedEntryTest(line, "All", "");
  const char* reason = nullptr;
  kelvarn::TAddressCarry carry;
  probe->Given = given;
  probe->Text = address;
  probe->Address = kelvarn::ParseEntry(kelvarn::Copy(line, 3), &carry);
  if (address.empty() || address.find_first_of(" :") != std::string::npos) {
    reason = "write the address alone, e.g. MW10";
  } else if (refused != kelvarn::TEntryTest::Passed) {
    reason = RefusalReason(refused);
  } else if (!probe->Address.Valid && probe->Address.IsNumbered()) {
    reason = "a counter or timer is numbered 0 to 65535";
  } else if (!probe->Address.Valid) {
    reason = "a number of the address is no whole decimal number";
  } else if (probe->Address.Width == TEntryWidth::None) {
    reason = "no area code the sensor reads";
  } else if (probe->Address.ShapeError == kelvarn::TReadingError::TypeLength) {
    reason = probe->Address.ShapeProblem.c_str();
  }
  if (reason != nullptr) {
    std::fprintf(stderr, "s7read: %s is no address of a profile: %s (see --help)\n",
                 address.c_str(), reason);
    return false;
  }
  probe->Type = probe->Address.Type == nullptr
                    ? "bit"
                    : kelvarn::TypeNameOfEntry(*probe->Address.Type, probe->Address.Width,
                                               probe->Address.Bytes);
  return true;
}

bool TakesValue(std::string_view option) {
  return option == "--rack" || option == "--slot" || option == "--type" ||
         option == "--local-tsap" || option == "--remote-tsap" || option == "--area" ||
         option == "--db" || option == "--start" || option == "--size";
}

// Returns 0 when the options are usable, 2 (after a message) otherwise, 1 for --help.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return 1;
    if (!arg.starts_with("-")) {
      if (o->host.empty()) {
        o->host = argv[i];
        continue;
      }
      TProbe probe;
      if (!ParseProbe(argv[i], &probe)) return 2;
      o->probes.push_back(probe);
      continue;
    }
    if (arg == "--status") {
      o->status = true;
      continue;
    }
    if (!TakesValue(arg)) {
      std::fprintf(stderr, "s7read: unknown option %s (see --help)\n", argv[i]);
      return 2;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "s7read: %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--rack") {
      ok = ParseInt(value, 0, 7, &o->rack);
    } else if (arg == "--slot") {
      ok = ParseInt(value, 0, 31, &o->slot);
    } else if (arg == "--type") {
      ok = ParseType(value, &o->type);
    } else if (arg == "--local-tsap") {
      ok = o->has_local = ParseTsap(value, &o->local_tsap);
    } else if (arg == "--remote-tsap") {
      ok = o->has_remote = ParseTsap(value, &o->remote_tsap);
    } else {
      o->area_form = true;
      if (arg == "--db") {
        ok = ParseInt(value, 1, 65535, &o->db);
      } else if (arg == "--start") {
        ok = ParseInt(value, 0, 0x1FFFFF, &o->start);
      } else if (arg == "--size") {
        ok = ParseInt(value, 1, 65535, &o->size);
      } else {
        std::string a = value;
        for (char& ch : a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        o->area = a;
        ok = a == "E" || a == "A" || a == "M" || a == "DB";
      }
    }
    if (!ok) {
      // For --area, name the areas there are: a person typing I or Q (the English letters)
      // learns the letters used here.
      const char* valid = arg == "--area" ? " (use E, A, M or DB)" : "";
      std::fprintf(stderr, "s7read: bad value for %s: %s%s\n", argv[i - 1], value, valid);
      return 2;
    }
  }
  if (o->host.empty()) {
    std::fprintf(stderr, "s7read: no host given (see --help)\n");
    return 2;
  }
  if (o->area_form && !o->probes.empty()) {
    std::fprintf(stderr,
                 "s7read: give either addresses or --area, --db, --start and --size, not both\n");
    return 2;
  }
  if (o->status && (o->area_form || !o->probes.empty())) {
    std::fprintf(stderr, "s7read: --status reads no addresses or areas; give it alone\n");
    return 2;
  }
  if (o->has_local != o->has_remote) {
    std::fprintf(stderr, "s7read: give both --local-tsap and --remote-tsap\n");
    return 2;
  }
  o->by_tsap = o->has_local;
  return 0;
}

std::string Text(int code) { return kelvarn::Trim(kelvarn::ErrorText(code)); }

void PrintHex(const std::vector<unsigned char>& bytes, int start) {
  for (size_t row = 0; row < bytes.size(); row += 16) {
    Print("%6zu ", static_cast<size_t>(start) + row);
    std::string ascii;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        Print(" %02X", bytes[i]);
        ascii.push_back(bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.');
      } else {
        Print("   ");
      }
    }
    Print("  %s\n", ascii.c_str());
  }
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "s7read: %s failed (error 0x%X): %s\n", what, code, Text(code).c_str());
  return 1;
}

// Reads one area's bytes and dumps them in hex.
int ReadAreaBytes(const Options& o, kelvarn::TS7Client& client) {
  std::vector<unsigned char> bytes(static_cast<size_t>(o.size));
  int rc;
  if (o.area == "DB")
    rc = client.DBRead(o.db, o.start, o.size, bytes.data());
  else if (o.area == "M")
    rc = client.MBRead(o.start, o.size, bytes.data());
  else if (o.area == "E")
    rc = client.EBRead(o.start, o.size, bytes.data());
  else
    rc = client.ABRead(o.start, o.size, bytes.data());
  std::string where = o.area == "DB" ? "DB" + std::to_string(o.db) : o.area;
  if (rc != 0) return Fail(("read of " + where).c_str(), rc);
  Print("%s from byte %d, %d bytes:\n", where.c_str(), o.start, o.size);
  PrintHex(bytes, o.start);
  return 0;
}

// Reads each address with the sensor's own read of its area and shows its bytes and the value
// the sensor decodes from them, ages against the clock of `context`. Returns 1 when one of them
// gives no value.
int ReadProbes(const Options& o, kelvarn::TS7Client& client,
               const kelvarn::TDecodeContext& context) {
  int result = 0;
  for (const TProbe& probe : o.probes) {
    std::vector<uint8_t> bytes(static_cast<size_t>(probe.Address.Bytes));
    Print("%s (%s): ", probe.Text.c_str(), probe.Type.c_str());
    const int rc = kelvarn::ReadArea(client, probe.Address, bytes.data());
    if (rc != 0) {
      Print("error: %s\n", Text(rc).c_str());
      result = 1;
      continue;
    }
    const std::string hex = "bytes " + kelvarn::HexBytes(bytes);
    const kelvarn::TReading reading = kelvarn::DecodeReading(probe.Address, bytes, context);
    if (!reading.HasValue()) {
      Print("%s, no value: %s\n", hex.c_str(),
            kelvarn::ReadingErrorText(probe.Address, reading).c_str());
      result = 1;
    } else if (reading.Value.Form == kelvarn::TValueForm::Text) {
      Print("%s = \"%s\"\n", hex.c_str(), kelvarn::ValueText(reading.Value).c_str());
    } else {
      Print("%s = %s\n", hex.c_str(), kelvarn::ValueText(reading.Value).c_str());
    }
  }
  return result;
}

int Run(const Options& o, kelvarn::TS7Client& client) {
  int rc;
  if (o.by_tsap) {
    Print("Connecting to %s, local TSAP %02X.%02X, remote TSAP %02X.%02X\n", o.host.c_str(),
          o.local_tsap >> 8, o.local_tsap & 0xFF, o.remote_tsap >> 8, o.remote_tsap & 0xFF);
    rc = client.SetConnectionParams(o.host, o.local_tsap, o.remote_tsap);
    if (rc == 0) rc = client.Connect();
  } else {
    Print("Connecting to %s, rack %d, slot %d, connection type %d\n", o.host.c_str(), o.rack,
          o.slot, o.type);
    rc = client.SetConnectionType(static_cast<uint16_t>(o.type));
    if (rc == 0) rc = client.ConnectTo(o.host, o.rack, o.slot);
  }
  if (rc != 0) return Fail("connection", rc);

  Print("PDU length: requested %d, negotiated %d\n", client.PduRequested(), client.PduNegotiated());
  double clock = 0;
  rc = client.GetPlcDateTime(clock);
  if (rc == 0) {
    Print("Controller clock: %s\n", kelvarn::FormatClock(clock).c_str());
  } else {
    // The clock is informative only: go on with the reads.
    Print("Controller clock: not available (error 0x%X): %s\n", rc, Text(rc).c_str());
  }
  if (o.status) {
    for (const std::string& line : kelvarn::StatusReport(client)) Print("%s\n", line.c_str());
    // A list the controller does not give is no failure; a connection that broke is.
    const int result = client.Connected() ? 0 : 1;
    client.Disconnect();
    return result;
  }
  // Ages are told against the clock just read, as the sensor tells them.
  const int result = o.probes.empty() ? ReadAreaBytes(o, client)
                                      : ReadProbes(o, client, kelvarn::ClockReadContext(rc, clock));
  client.Disconnect();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // First of all: it makes sure descriptors 0, 1 and 2 are open before the socket is.
  const std::unique_ptr<kelvarn::TPlatform> os = kelvarn::CreateSystemPlatform(argc, argv);
  g_os = os.get();
  try {
    Options options;
    int usage = ParseOptions(argc, argv, &options);
    if (usage == 1) {
      std::string usage_text = kUsage;
      usage_text.replace(usage_text.find("{types}"), 7,
                         kelvarn::TypeWordList(", ", " or ", kelvarn::TWordPlace::AfterSemicolon));
      usage_text.replace(usage_text.find("{field_words}"), 13,
                         kelvarn::TypeFieldHelp("                         "));
      Print("%s", usage_text.c_str());
      os->FlushStdout();
      return 0;
    }
    if (usage != 0) return 2;
    kelvarn::TS7Client client;
    const int rc = Run(options, client);
    os->FlushStdout();
    return rc;
  } catch (const kelvarn::TOutputFailure& failure) {
    std::fprintf(stderr, "s7read: %s\n", failure.what());
    return 1;
  }
}
