// Wire constants of S7 over ISO-on-TCP (RFC 1006 TPKT, ISO 8073 class 0 COTP, S7 PDU).
// All multi-byte numbers on the wire are big-endian.
//
// One frame:
//
//   TPKT (4) | COTP (LI + header) | S7 PDU (header + parameter + data)
//
// TPKT:
//   +----+----+---------+
//   | 03 | 00 | len(2)  |   len = whole frame including these 4 bytes
//   +----+----+---------+
//
// COTP connection request (CR, E0) / connection confirm (CC, D0):
//   +----+------+---------+---------+-------+--------------------------------+
//   | LI | code | dst ref | src ref | class | parameters: code, length, value |
//   +----+------+---------+---------+-------+--------------------------------+
//   LI counts the bytes after itself (6 + parameters). Parameters in any order:
//   C0 01 nn (TPDU size 2^nn, nn 07..0D), C1 02 hi lo (calling TSAP), C2 02 hi lo (called TSAP).
//
// COTP data (DT):        02 F0 (80 | 00)   bit 7 of the third byte = last segment (EOT)
// COTP disconnect (DR):  LI 80 dst(2) src(2) reason(1)
//
// S7 PDU header (10 bytes for ROSCTR 1 and 7, 12 bytes for ROSCTR 2 and 3):
//   +----+--------+-----------+---------+-----------+----------+-------+------+
//   | 32 | ROSCTR | redund(2) | ref(2)  | param(2)  | data(2)  | class | code |
//   +----+--------+-----------+---------+-----------+----------+-------+------+
//
// Read var item (job parameter, 12 bytes):
//   12 0A 10 | transport size | count(2) | db(2) | area | address(3) = byte * 8 + bit
//   For counters and timers: transport size 1C (counter) or 1D (timer) and the area of the same
//   number, count = how many, db 0, address = the number of the first counter or timer.
//
// Read var item (response data): rc | transport size | length(2) | data | fill to even
//   Counters and timers answer octet string (09) data, 2 bytes each, the length in bytes.
#ifndef DROVIK_PROTOCOL_H_
#define DROVIK_PROTOCOL_H_

#include <cstddef>
#include <cstdint>

namespace drovik {

inline constexpr uint16_t kIsoTcpPort = 102;

// TPKT
inline constexpr uint8_t kTpktVersion = 0x03;
inline constexpr size_t kTpktHeaderSize = 4;
inline constexpr size_t kTpktMaxLength = 65535;

// COTP TPDU codes (high nibble of the second byte; the low nibble is credit, 0 in class 0)
inline constexpr uint8_t kCotpCr = 0xE0;
inline constexpr uint8_t kCotpCc = 0xD0;
inline constexpr uint8_t kCotpDr = 0x80;
inline constexpr uint8_t kCotpDt = 0xF0;
inline constexpr uint8_t kCotpEot = 0x80;
inline constexpr size_t kCotpDtSize = 3;            // 02 F0 80
inline constexpr size_t kCotpConnectFixedSize = 7;  // LI code dst(2) src(2) class
inline constexpr size_t kCotpDisconnectSize = 7;    // LI code dst(2) src(2) reason

// COTP parameters of CR and CC
inline constexpr uint8_t kCotpParamTpduSize = 0xC0;
inline constexpr uint8_t kCotpParamCallingTsap = 0xC1;
inline constexpr uint8_t kCotpParamCalledTsap = 0xC2;
inline constexpr uint8_t kCotpTpduSizeMin = 0x07;  // 128 bytes
inline constexpr uint8_t kCotpTpduSizeMax = 0x0D;  // 8192 bytes
inline constexpr uint8_t kCotpTpduSize1024 = 0x0A;

// COTP disconnect reasons
inline constexpr uint8_t kCotpReasonNormal = 0x80;
inline constexpr uint8_t kCotpReasonProtocolError = 0x85;
inline constexpr uint8_t kCotpReasonRefused = 0x88;

// TSAPs
inline constexpr uint16_t kLocalTsapRackSlot = 0x0100;
inline constexpr int kMaxRack = 7;
inline constexpr int kMaxSlot = 31;

// S7 PDU header
inline constexpr uint8_t kS7ProtocolId = 0x32;
inline constexpr uint8_t kRosctrJob = 0x01;
inline constexpr uint8_t kRosctrAck = 0x02;
inline constexpr uint8_t kRosctrAckData = 0x03;
inline constexpr uint8_t kRosctrUserData = 0x07;
inline constexpr size_t kS7HeaderSizeShort = 10;  // job, userdata
inline constexpr size_t kS7HeaderSizeLong = 12;   // ack, ack-data (with error class and code)

// S7 header error classes
inline constexpr uint8_t kErrClassNone = 0x00;
inline constexpr uint8_t kErrClassApplication = 0x81;
inline constexpr uint8_t kErrClassObject = 0x82;
inline constexpr uint8_t kErrClassResources = 0x83;
inline constexpr uint8_t kErrClassService = 0x84;
inline constexpr uint8_t kErrClassSupplies = 0x85;
inline constexpr uint8_t kErrClassAccess = 0x87;

// Functions
inline constexpr uint8_t kFuncSetupCommunication = 0xF0;
inline constexpr uint8_t kFuncReadVar = 0x04;

// Setup communication parameter: F0 00 | AmQ calling(2) | AmQ called(2) | PDU length(2)
inline constexpr size_t kSetupParamSize = 8;
inline constexpr uint16_t kRequestedPduLength = 480;

// Read var
inline constexpr uint8_t kVarSpec = 0x12;
inline constexpr uint8_t kVarSpecLength = 0x0A;
inline constexpr uint8_t kSyntaxS7Any = 0x10;
inline constexpr size_t kReadItemSize = 12;
inline constexpr size_t kReadParamHeaderSize = 2;  // function, item count
inline constexpr size_t kReadItemHeaderSize = 4;   // rc, transport size, length(2)

// Transport sizes of a request item
inline constexpr uint8_t kTsBit = 0x01;
inline constexpr uint8_t kTsByte = 0x02;
inline constexpr uint8_t kTsWord = 0x04;
inline constexpr uint8_t kTsDWord = 0x06;
inline constexpr uint8_t kTsReal = 0x08;
inline constexpr uint8_t kTsCounter = 0x1C;
inline constexpr uint8_t kTsTimer = 0x1D;

// Transport sizes of response data
inline constexpr uint8_t kDataTsNull = 0x00;
inline constexpr uint8_t kDataTsBit = 0x03;      // length in bits
inline constexpr uint8_t kDataTsByte = 0x04;     // byte/word/dword, length in bits
inline constexpr uint8_t kDataTsInteger = 0x05;  // length in bits
inline constexpr uint8_t kDataTsReal = 0x07;     // length in bytes
inline constexpr uint8_t kDataTsOctet = 0x09;    // length in bytes

// Areas
inline constexpr uint8_t kAreaInputs = 0x81;   // E
inline constexpr uint8_t kAreaOutputs = 0x82;  // A
inline constexpr uint8_t kAreaFlags = 0x83;    // M
inline constexpr uint8_t kAreaDataBlock = 0x84;
inline constexpr uint8_t kAreaCounters = 0x1C;  // Z (C): S7-300/400 counters
inline constexpr uint8_t kAreaTimers = 0x1D;    // T: S7-300/400 timers
// Bytes of one counter or timer: a counter's value as BCD 0..999, a timer's as S5TIME.
inline constexpr size_t kCounterTimerSize = 2;
// The highest counter or timer number a read item can name.
inline constexpr uint32_t kMaxCounterTimerNumber = 0xFFFF;

// Item return codes
inline constexpr uint8_t kItemSuccess = 0xFF;
inline constexpr uint8_t kItemHardwareFault = 0x01;
inline constexpr uint8_t kItemAccessDenied = 0x03;
inline constexpr uint8_t kItemAddressOutOfRange = 0x05;
inline constexpr uint8_t kItemTypeNotSupported = 0x06;
inline constexpr uint8_t kItemTypeInconsistent = 0x07;
inline constexpr uint8_t kItemObjectMissing = 0x0A;

// Userdata (clock read, system status lists): parameter head 00 01 12, then length, method,
// type|group, subfunction (see user_data.h)
inline constexpr uint8_t kUserDataRequest = 0x11;
inline constexpr uint8_t kUserDataResponse = 0x12;
inline constexpr uint8_t kUserDataTypeRequest = 0x4;
inline constexpr uint8_t kUserDataTypeResponse = 0x8;
inline constexpr uint8_t kGroupCpuFunctions = 0x4;
inline constexpr uint8_t kGroupTime = 0x7;
inline constexpr uint8_t kSubReadClock = 0x01;
inline constexpr uint8_t kSubReadList = 0x01;  // group CPU functions: read a system status list
inline constexpr size_t kClockBcdSize = 10;

// System status lists (see system_status.h)
inline constexpr uint8_t kListLastPiece = 0x00;  // "last data unit": this piece ends the answer
inline constexpr uint8_t kListMorePieces = 0x01;
inline constexpr size_t kListHeaderSize = 8;   // list ID, index, record length, record count
inline constexpr size_t kListRequestSize = 4;  // list ID, index

}  // namespace drovik

#endif  // DROVIK_PROTOCOL_H_
