#include "s7/src/client/errors.h"

#include <cstdio>

namespace drovik {

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Texts of the fixed codes. The prefix names the layer that failed, the part after " - " what
// the person setting up the sensor should check.
constexpr CodeText kTexts[] = {
    {0, "LIB : No error"},
    {kErrInvalidArgument, "LIB : Invalid argument - check start, size and data block number"},
    {kErrNotConnected, "LIB : Not connected - the connection failed or was closed earlier"},
    {kErrInvalidAddress,
     "LIB : Invalid address - give an IPv4 address or host name, "
     "optionally followed by :port"},
    {kErrInvalidRackSlot, "LIB : Invalid rack or slot - rack must be 0..7, slot 0..31"},
    {kErrInvalidConnectionType,
     "LIB : Invalid connection type - use 1 (PG), 2 (OP) or 3 (S7 basic)"},
    {kErrOutOfMemory, "LIB : Out of memory"},
    {kErrInternal, "LIB : Internal error - please report it"},
    {kErrNoClient,
     "LIB : No client - the library could not create its client (out of memory); close other "
     "programs or restart the computer"},
    {kErrListBufferTooSmall,
     "LIB : Buffer too small - the status list is longer than the buffer given; the call reports "
     "the size it needs"},

    {kErrTcpHostNotFound, "TCP : Host name not found - check the address and the name service"},
    {kErrTcpUnreachable, "TCP : Host unreachable - check the address and the network route"},
    {kErrTcpRefused,
     "TCP : Connection refused - the device does not accept connections on this "
     "port (102 for S7)"},
    {kErrTcpConnectTimeout, "TCP : Connection timed out - controller unreachable"},
    {kErrTcpReplyTimeout, "TCP : Reply timed out - the controller stopped answering"},
    {kErrTcpReset,
     "TCP : Connection reset by the controller - check its connection resources "
     "and the network"},
    {kErrTcpClosed, "TCP : Connection closed by the controller - check its connection resources"},
    {kErrTcpSocket,
     "TCP : Socket error - the network stack of this computer refused the "
     "operation"},
    {kErrTcpLookupTimeout,
     "TCP : Host name lookup timed out - check the name service of this computer, or give the "
     "controller's IP address"},

    {kErrIsoRefused,
     "ISO : Connection refused - check rack, slot (or the TSAPs) and the "
     "connection type"},
    {kErrIsoFrame, "ISO : Invalid frame - the device does not speak ISO-on-TCP"},
    {kErrIsoClosed,
     "ISO : Connection closed by the device before it answered - check that the port is the "
     "controller's S7 port (102), firewalls, the controller's free connections, then rack and "
     "slot (or the TSAPs)"},
    {kErrIsoTpduSize,
     "ISO : Invalid TPDU size - the controller's connection confirm names no valid TPDU size; "
     "check that the device is an S7 controller or a gateway for one"},

    {kErrPduNegotiation,
     "CPU : PDU negotiation failed - the controller refused the "
     "communication setup"},
    {kErrProtocol,
     "CPU : Malformed response (protocol error) - the device is not an S7 "
     "controller or the connection is disturbed"},
    {kErrClockInvalid, "CPU : Clock value invalid - set the controller's clock"},
    {kErrListMalformed,
     "CPU : Malformed status list - the controller's answer does not fit its own header, or its "
     "pieces do not continue one another; the list cannot be used"},
    {kErrListTooLong,
     "CPU : Status list too long - the controller's answer exceeds the 65536 bytes the library "
     "takes"},

    // Refused system status lists with a text of their own.
    {kErrListNotAvailable,
     "CPU : Status list not available - this controller does not give the list (error 0xD401); "
     "models and firmware differ in the lists they give"},
    {ListRefusedCode(0xD402),
     "CPU : Status list index not available - this controller does not give that part of the "
     "list (error 0xD402)"},
    {ListRefusedCode(0xD406),
     "CPU : Status list not available now - the controller has no information to give at "
     "present (error 0xD406); it is asked again at the next read"},
    {ListRefusedCode(0xD041),
     "CPU : Status list unknown - this controller does not know the list ID (error 0xD041)"},

    // Header errors with a text of their own.
    {kErrCpuAccessDenied,
     "CPU : Access denied - allow PUT/GET access and use non-optimized "
     "blocks"},
    {kErrCpuPduTooLarge,
     "CPU : PDU too large - the request exceeded what the controller "
     "accepts"},
    {HeaderErrorCode(0x87, 0x01),
     "CPU : Object address error - check area, data block and "
     "start address"},
    {HeaderErrorCode(0x87, 0x03),
     "CPU : Access refused - check the controller's protection "
     "level"},
    {HeaderErrorCode(0xD2, 0x09), "CPU : Block not found - check the data block number"},
    {HeaderErrorCode(0xDC, 0x01), "CPU : Invalid date/time - set the controller's clock"},

    // Item return codes.
    {ItemErrorCode(0x01), "CPU : Hardware fault - check the controller's diagnostics"},
    {kErrItemAccessDenied,
     "CPU : Access to object not allowed - allow PUT/GET access and use "
     "non-optimized blocks"},
    {kErrItemOutOfRange,
     "CPU : Address out of range - check start and size, and switch off "
     "optimized block access"},
    {ItemErrorCode(0x06), "CPU : Data type not supported - read bytes of this area"},
    {ItemErrorCode(0x07), "CPU : Data type inconsistent - check the size of the read"},
    {kErrItemObjectMissing, "CPU : Object does not exist - check the data block number"},
};

// What a header error class means, for codes without a text of their own.
const char* HeaderClassText(int error_class) {
  switch (error_class) {
    case 0x81:
      return "Application relationship error";
    case 0x82:
      return "Object definition error";
    case 0x83:
      return "No resources available - reduce the number of connections";
    case 0x84:
      return "Service processing error";
    case 0x85:
      return "Supplies error";
    case 0x87:
      return "Access error - check PUT/GET access and the protection level";
    default:
      return nullptr;
  }
}

}  // namespace

bool IsConnectionFatal(int code) {
  return (code >= kErrTcpHostNotFound && code <= kErrTcpLookupTimeout) ||
         (code >= kErrIsoRefused && code <= kErrIsoTpduSize) || code == kErrPduNegotiation ||
         code == kErrProtocol;
}

bool ErrorText(int code, std::string* text) {
  if (code > kErrNotConnectedAfterBase && code < kErrNotConnectedAfterBase + kErrHeaderBase) {
    std::string cause;
    if (!ErrorText(code - kErrNotConnectedAfterBase, &cause)) return false;
    *text = "LIB : Not connected - the connection was closed after an earlier error: " + cause;
    return true;
  }
  for (const CodeText& entry : kTexts) {
    if (entry.code == code) {
      *text = entry.text;
      return true;
    }
  }
  char buffer[160];
  if (code > kErrHeaderBase && code < kErrHeaderBase + 0x10000) {
    int raw = code - kErrHeaderBase;
    const char* class_text = HeaderClassText(raw >> 8);
    if (class_text != nullptr) {
      std::snprintf(buffer, sizeof buffer, "CPU : %s (error 0x%04X)", class_text, raw);
    } else {
      std::snprintf(buffer, sizeof buffer,
                    "CPU : Error 0x%04X reported by the controller - check its diagnostics", raw);
    }
    *text = buffer;
    return true;
  }
  if (code > kErrListRefusedBase && code < kErrListRefusedBase + 0x10000) {
    std::snprintf(buffer, sizeof buffer,
                  "CPU : Status list refused (error 0x%04X) - this controller does not give the "
                  "list",
                  code - kErrListRefusedBase);
    *text = buffer;
    return true;
  }
  if (code >= kErrItemBase && code < kErrItemBase + 0xFF) {
    std::snprintf(buffer, sizeof buffer,
                  "CPU : Item error 0x%02X - the controller refused the read of this address",
                  code - kErrItemBase);
    *text = buffer;
    return true;
  }
  return false;
}

}  // namespace drovik
