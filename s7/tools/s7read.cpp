// s7read: connects to one controller through the Cli_ interface, shows the negotiated PDU, the
// controller clock and the bytes of one area in hex. For the person setting up a profile: it
// answers "do rack, slot, TSAPs and addresses work?" before the sensor runs.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "drovik.h"

namespace {

const char kUsage[] =
    "usage: s7read ADDRESS [options]\n"
    "\n"
    "Reads bytes from an S7 controller or LOGO! module over ISO-on-TCP and prints them in hex,\n"
    "together with the negotiated PDU length and the controller clock.\n"
    "\n"
    "  ADDRESS              IPv4 address or host name, optionally :port (default 102)\n"
    "  --rack N             rack 0..7 (default 0)\n"
    "  --slot N             slot 0..31 (default 2; S7-1200/1500 usually 1 or 0)\n"
    "  --type T             connection type: pg, op, basic or 1..3 (default pg)\n"
    "  --local-tsap HH.HH   connect by TSAPs instead of rack and slot (LOGO!, gateways);\n"
    "  --remote-tsap HH.HH  both are needed, e.g. --local-tsap 01.00 --remote-tsap 02.00\n"
    "  --area A             E (inputs), A (outputs), M (flags) or DB (default DB)\n"
    "  --db N               data block number (default 1)\n"
    "  --start N            first byte (default 0)\n"
    "  --size N             number of bytes (default 16)\n"
    "  --help               this text\n"
    "\n"
    "Exit status: 0 on success, 1 when the controller or the connection fails, 2 on bad usage.\n";

struct Options {
  std::string address;
  int rack = 0;
  int slot = 2;
  int type = DROVIK_CONN_PG;
  bool by_tsap = false;
  bool has_local = false, has_remote = false;
  uint16_t local_tsap = 0, remote_tsap = 0;
  std::string area = "DB";
  int db = 1;
  int start = 0;
  int size = 16;
};

bool ParseInt(const char* text, int min, int max, int* out) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min || v > max) return false;
  *out = static_cast<int>(v);
  return true;
}

// "01.00", "01:00", "0100" or "0x0100": two hex bytes.
bool ParseTsap(std::string_view text, uint16_t* out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  std::string digits;
  for (char ch : text) {
    if (ch == '.' || ch == ':' || ch == '-' || ch == ' ') continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    digits.push_back(ch);
  }
  if (digits.empty() || digits.size() > 4) return false;
  *out = static_cast<uint16_t>(std::strtoul(digits.c_str(), nullptr, 16));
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

// Returns 0 when the options are usable, 2 (after a message) otherwise, 1 for --help.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") return 1;
    if (arg.size() < 2 || arg.substr(0, 2) != "--") {
      if (!o->address.empty()) {
        std::fprintf(stderr, "s7read: more than one address given\n");
        return 2;
      }
      o->address = argv[i];
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "s7read: %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    bool ok = true;
    if (arg == "--rack")
      ok = ParseInt(value, 0, 7, &o->rack);
    else if (arg == "--slot")
      ok = ParseInt(value, 0, 31, &o->slot);
    else if (arg == "--type")
      ok = ParseType(value, &o->type);
    else if (arg == "--local-tsap")
      ok = o->has_local = ParseTsap(value, &o->local_tsap);
    else if (arg == "--remote-tsap")
      ok = o->has_remote = ParseTsap(value, &o->remote_tsap);
    else if (arg == "--db")
      ok = ParseInt(value, 1, 65535, &o->db);
    else if (arg == "--start")
      ok = ParseInt(value, 0, 0x1FFFFF, &o->start);
    else if (arg == "--size")
      ok = ParseInt(value, 1, 65535, &o->size);
    else if (arg == "--area") {
      std::string a = value;
      for (char& ch : a) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      o->area = a;
      ok = a == "E" || a == "A" || a == "M" || a == "DB";
    } else {
      std::fprintf(stderr, "s7read: unknown option %s (see --help)\n", argv[i - 1]);
      return 2;
    }
    if (!ok) {
      // For --area, name the areas there are: a person typing I or Q (the English letters)
      // learns the letters used here.
      const char* valid = arg == "--area" ? " (use E, A, M or DB)" : "";
      std::fprintf(stderr, "s7read: bad value for %s: %s%s\n", argv[i - 1], value, valid);
      return 2;
    }
  }
  if (o->address.empty()) {
    std::fprintf(stderr, "s7read: no address given (see --help)\n");
    return 2;
  }
  if (o->has_local != o->has_remote) {
    std::fprintf(stderr, "s7read: give both --local-tsap and --remote-tsap\n");
    return 2;
  }
  o->by_tsap = o->has_local;
  return 0;
}

std::string Text(int code) {
  std::vector<char> buffer(1024);
  if (Cli_ErrorText(code, buffer.data(), static_cast<int>(buffer.size())) != 0) {
    return "unknown error";
  }
  return buffer.data();
}

void PrintHex(const std::vector<unsigned char>& bytes, int start) {
  for (size_t row = 0; row < bytes.size(); row += 16) {
    std::printf("%6zu ", static_cast<size_t>(start) + row);
    std::string ascii;
    for (size_t i = row; i < row + 16; ++i) {
      if (i < bytes.size()) {
        std::printf(" %02X", bytes[i]);
        ascii.push_back(bytes[i] >= 32 && bytes[i] < 127 ? static_cast<char>(bytes[i]) : '.');
      } else {
        std::printf("   ");
      }
    }
    std::printf("  %s\n", ascii.c_str());
  }
}

int Fail(const char* what, int code) {
  std::fprintf(stderr, "s7read: %s failed (error 0x%X): %s\n", what, code, Text(code).c_str());
  return 1;
}

int Run(const Options& o, S7Object client) {
  int rc;
  if (o.by_tsap) {
    std::printf("Connecting to %s, local TSAP %02X.%02X, remote TSAP %02X.%02X\n",
                o.address.c_str(), o.local_tsap >> 8, o.local_tsap & 0xFF, o.remote_tsap >> 8,
                o.remote_tsap & 0xFF);
    rc = Cli_SetConnectionParams(client, o.address.c_str(), o.local_tsap, o.remote_tsap);
    if (rc == 0) rc = Cli_Connect(client);
  } else {
    std::printf("Connecting to %s, rack %d, slot %d, connection type %d\n", o.address.c_str(),
                o.rack, o.slot, o.type);
    rc = Cli_SetConnectionType(client, static_cast<uint16_t>(o.type));
    if (rc == 0) rc = Cli_ConnectTo(client, o.address.c_str(), o.rack, o.slot);
  }
  if (rc != 0) return Fail("connection", rc);

  int32_t requested = 0, negotiated = 0;
  Cli_GetPduLength(client, &requested, &negotiated);
  std::printf("PDU length: requested %d, negotiated %d\n", requested, negotiated);

  DrovikCalendar clock;
  rc = Cli_GetPlcDateTime(client, &clock);
  if (rc == 0) {
    std::printf("Controller clock: %04d-%02d-%02d %02d:%02d:%02d\n", clock.Year + 1900,
                clock.Mon + 1, clock.MDay, clock.Hour, clock.Min, clock.Sec);
  } else {
    // The clock is informative only: go on with the read.
    std::printf("Controller clock: not available (error 0x%X): %s\n", rc, Text(rc).c_str());
  }

  std::vector<unsigned char> bytes(static_cast<size_t>(o.size));
  if (o.area == "DB")
    rc = Cli_DBRead(client, o.db, o.start, o.size, bytes.data());
  else if (o.area == "M")
    rc = Cli_MBRead(client, o.start, o.size, bytes.data());
  else if (o.area == "E")
    rc = Cli_EBRead(client, o.start, o.size, bytes.data());
  else
    rc = Cli_ABRead(client, o.start, o.size, bytes.data());
  std::string where = o.area == "DB" ? "DB" + std::to_string(o.db) : o.area;
  if (rc != 0) return Fail(("read of " + where).c_str(), rc);
  std::printf("%s from byte %d, %d bytes:\n", where.c_str(), o.start, o.size);
  PrintHex(bytes, o.start);
  Cli_Disconnect(client);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int usage = ParseOptions(argc, argv, &options);
  if (usage == 1) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (usage != 0) return 2;
  S7Object client = Cli_Create();
  if (client == 0) {
    std::fprintf(stderr, "s7read: out of memory\n");
    return 1;
  }
  int rc = Run(options, client);
  Cli_Destroy(&client);
  return rc;
}
