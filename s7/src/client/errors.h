// Error codes of the library: positive numbers grouped by the layer that failed, each with a text
// that tells the person at the monitor what to do. 0 is success.
//
//   0x0001..0x00FF  client misuse (arguments, state)
//   0x0100..0x01FF  TCP
//   0x0200..0x02FF  ISO (TPKT/COTP connection)
//   0x0300..0x03FF  S7 protocol (negotiation, malformed responses, clock content)
//   0x0400..0x04FF  system status lists whose answer cannot be used
//   0x10000 + class * 256 + code   an error class and code from an S7 response header
//   0x20000 + rc                   an item return code of a read response
//   0x30000 + cause                "not connected" after the connection was closed by the
//                                  failure `cause` (one of the codes above 0 and below 0x10000)
//   0x60000 + error                a system status list the controller refused with this
//                                  userdata error code (0xD401: the list is not available)
#ifndef DROVIK_ERRORS_H_
#define DROVIK_ERRORS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace drovik {

// Client misuse
inline constexpr int kErrInvalidArgument = 0x0001;
inline constexpr int kErrNotConnected = 0x0002;
inline constexpr int kErrInvalidAddress = 0x0003;
inline constexpr int kErrInvalidRackSlot = 0x0004;
inline constexpr int kErrInvalidConnectionType = 0x0005;
inline constexpr int kErrOutOfMemory = 0x0006;
inline constexpr int kErrInternal = 0x0007;
// A zero handle: what Cli_Create returns when it cannot create its client.
inline constexpr int kErrNoClient = 0x0008;
// A system status list longer than the buffer the caller gave for it.
inline constexpr int kErrListBufferTooSmall = 0x000A;

// TCP
inline constexpr int kErrTcpHostNotFound = 0x0101;
inline constexpr int kErrTcpUnreachable = 0x0102;
inline constexpr int kErrTcpRefused = 0x0103;
inline constexpr int kErrTcpConnectTimeout = 0x0104;
inline constexpr int kErrTcpReplyTimeout = 0x0105;
inline constexpr int kErrTcpReset = 0x0106;
inline constexpr int kErrTcpClosed = 0x0107;
inline constexpr int kErrTcpSocket = 0x0108;
inline constexpr int kErrTcpLookupTimeout = 0x0109;

// ISO
inline constexpr int kErrIsoRefused = 0x0201;
inline constexpr int kErrIsoFrame = 0x0202;
// The device accepted TCP, then closed or reset it instead of answering the connection request:
// no refusal by an ISO disconnect request, so rack and slot are not the first suspects.
inline constexpr int kErrIsoClosed = 0x0203;
// The connection confirm names a TPDU size code that stands for no size (below 0x07, above 0x0D).
inline constexpr int kErrIsoTpduSize = 0x0204;

// S7 protocol
inline constexpr int kErrPduNegotiation = 0x0301;
inline constexpr int kErrProtocol = 0x0302;
inline constexpr int kErrClockInvalid = 0x0303;

// System status lists: an answer well framed as S7, whose list cannot be used. The connection
// stays open.
// A block that does not fit its own header (record length x record count), or pieces that do not
// continue one another (sequence, data unit reference, list ID and index).
inline constexpr int kErrListMalformed = 0x0401;
// Pieces that join to more than the library takes (DROVIK_MAX_LIST_BYTES).
inline constexpr int kErrListTooLong = 0x0402;

// S7 header errors and item return codes
inline constexpr int kErrHeaderBase = 0x10000;
inline constexpr int kErrItemBase = 0x20000;

// The code for an error class and code from a response header (class != 0 or code != 0).
inline constexpr int HeaderErrorCode(uint8_t error_class, uint8_t error_code) {
  return kErrHeaderBase + (error_class << 8) + error_code;
}
// The code for an item return code other than 0xFF.
inline constexpr int ItemErrorCode(uint8_t return_code) { return kErrItemBase + return_code; }

// The code of a call that found the connection closed by the earlier failure `cause`, so that
// its text can name what went wrong first.
inline constexpr int kErrNotConnectedAfterBase = 0x30000;
inline constexpr int NotConnectedAfter(int cause) { return kErrNotConnectedAfterBase + cause; }

// The code of a system status list the controller refused with the userdata error code
// `error` (not 0) in its answer.
inline constexpr int kErrListRefusedBase = 0x60000;
inline constexpr int ListRefusedCode(uint16_t error) { return kErrListRefusedBase + error; }

// Named codes the controller sends most often.
inline constexpr int kErrCpuAccessDenied = HeaderErrorCode(0x81, 0x04);  // PUT/GET access off
inline constexpr int kErrCpuPduTooLarge = HeaderErrorCode(0x85, 0x00);
inline constexpr int kErrItemAccessDenied = ItemErrorCode(0x03);
inline constexpr int kErrItemOutOfRange = ItemErrorCode(0x05);
inline constexpr int kErrItemObjectMissing = ItemErrorCode(0x0A);
// The list asked for is not available on this controller: its answer's error code 0xD401, or a
// data item that says so without an error code.
inline constexpr int kErrListNotAvailable = ListRefusedCode(0xD401);

// True when the failure leaves the connection unusable (transport, ISO or protocol failure):
// the client then closes the socket. Controller errors in a well-formed answer are not fatal.
bool IsConnectionFatal(int code);

// The text of a known code. Returns false, leaving *text untouched, for an unknown code.
bool ErrorText(int code, std::string* text);

}  // namespace drovik

#endif  // DROVIK_ERRORS_H_
