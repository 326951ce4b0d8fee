// Pure functions over byte buffers for S7 over ISO-on-TCP: no sockets, no state.
//
// Put* functions append to a std::string. Get* functions read from the front of a
// std::string_view and advance it; on failure they return false (or a Fault) and the view's
// position is unspecified, so callers parse from a copy when they need the original.
// Build* functions return a finished TPDU, S7 PDU or frame; Parse* functions check a whole unit
// and never read past the view they are given.
//
// Layers: a frame is TPKT + TPDU (COTP); a DT TPDU carries an S7 PDU (possibly in segments);
// an S7 PDU is header + parameter + data. The client and the simulated controller both build on
// these; the request builders and response parsers at the end serve the client.
#ifndef DROVIK_CODEC_H_
#define DROVIK_CODEC_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol.h"

namespace drovik {

// ---- Primitives (big-endian) ----

void PutU8(std::string* dst, uint8_t v);
void PutU16(std::string* dst, uint16_t v);
void PutU24(std::string* dst, uint32_t v);  // the low 24 bits of v
void PutU32(std::string* dst, uint32_t v);

bool GetU8(std::string_view* in, uint8_t* v);
bool GetU16(std::string_view* in, uint16_t* v);
bool GetU24(std::string_view* in, uint32_t* v);
bool GetU32(std::string_view* in, uint32_t* v);
// Takes the next n bytes as *out (a view into the same buffer).
bool GetBytes(std::string_view* in, size_t n, std::string_view* out);

// ---- Faults: which check a parser failed ----

enum class Fault : uint8_t {
  kNone = 0,
  kTruncated,        // the unit ends before a field it announces
  kTrailingBytes,    // bytes left over after the announced lengths
  kTpktVersion,      // TPKT version is not 3
  kTpktLength,       // TPKT length below the minimum, above the maximum, or not the frame size
  kCotpLength,       // COTP length indicator does not fit the TPDU
  kCotpCode,         // unexpected TPDU code
  kCotpParameter,    // malformed or invalid CR/CC parameter
  kCotpReference,    // CC does not answer our CR (destination reference)
  kS7ProtocolId,     // first PDU byte is not 0x32
  kS7Rosctr,         // unknown or unexpected ROSCTR
  kS7PduReference,   // response does not echo the request's PDU reference
  kS7Lengths,        // parameter/data lengths do not match the PDU
  kS7Function,       // wrong function code or parameter layout
  kS7ItemCount,      // item count differs from the request
  kS7ItemLength,     // an item's length does not fit its data part or the request
  kS7TransportSize,  // unexpected data transport size
  kSegmentTooLarge,  // joined DT segments exceed the maximum PDU
};

// A short English name of the failed check, for traces and test messages.
const char* FaultName(Fault fault);

// ---- TPKT ----

// Returns the frame: 03 00 len(2) followed by tpdu. tpdu must be at most 65531 bytes.
std::string WrapTpkt(std::string_view tpdu);
// Checks the first 4 bytes of a frame (version 3, length at least 7 and at most max_length) and
// gives the announced whole-frame length. Used to read a frame in two steps.
Fault ParseTpktHeader(std::string_view header, size_t max_length, size_t* frame_length);
// Checks a whole frame (header and that the announced length equals frame.size()) and gives
// the TPDU after the 4 header bytes.
Fault SplitTpkt(std::string_view frame, std::string_view* tpdu);

// ---- COTP ----

// The TPDU code of a TPDU (credit nibble removed for CR/CC), e.g. kCotpDt.
Fault PeekCotpCode(std::string_view tpdu, uint8_t* code);

// Connection request (code kCotpCr) or confirm (kCotpCc) with its parameters.
struct CotpConnection {
  uint8_t code = kCotpCr;
  uint16_t dst_ref = 0;
  uint16_t src_ref = 0;
  uint8_t class_option = 0;
  std::optional<uint8_t> tpdu_size;      // C0: 2^n bytes, n in 0x07..0x0B
  std::optional<uint16_t> calling_tsap;  // C1: the requester's (local) TSAP
  std::optional<uint16_t> called_tsap;   // C2: the responder's (remote) TSAP
};
// Writes C0, C1, C2 in that order, each only when present.
std::string BuildCotpConnection(const CotpConnection& c);
// Accepts CR and CC, parameters in any order; unknown parameters are skipped, known ones must
// have their proper length (C0 1 byte within 0x07..0x0B, C1/C2 2 bytes).
Fault ParseCotpConnection(std::string_view tpdu, CotpConnection* c);

// Data TPDU: 02 F0 (80 if eot) followed by payload.
std::string BuildDataTpdu(std::string_view payload, bool eot = true);
Fault ParseDataTpdu(std::string_view tpdu, std::string_view* payload, bool* eot);
// TPKT frame around one DT TPDU: what a client or server sends for one S7 PDU.
std::string BuildDataFrame(std::string_view pdu, bool eot = true);
// The same frame appended to *out.
void AppendDataFrame(std::string_view pdu, bool eot, std::string* out);
// Appends the payload of one DT TPDU to *joined; *complete is set when it carried EOT.
// Fails with kSegmentTooLarge when *joined would exceed max_pdu bytes.
Fault AppendDataSegment(std::string_view tpdu, size_t max_pdu, std::string* joined, bool* complete);

// Disconnect request.
struct CotpDisconnect {
  uint16_t dst_ref = 0;
  uint16_t src_ref = 0;
  uint8_t reason = kCotpReasonNormal;
};
std::string BuildCotpDisconnect(const CotpDisconnect& d);
// Accepts trailing user data after the reason byte (allowed by ISO 8073) if LI covers it.
Fault ParseCotpDisconnect(std::string_view tpdu, CotpDisconnect* d);

// ---- S7 PDU ----

struct S7Header {
  uint8_t rosctr = kRosctrJob;
  uint16_t redundancy = 0;
  uint16_t pdu_ref = 0;
  uint16_t param_length = 0;
  uint16_t data_length = 0;
  uint8_t error_class = 0;  // present on the wire only for ROSCTR 2 and 3
  uint8_t error_code = 0;
};

// 10 for ROSCTR 1 and 7, 12 for ROSCTR 2 and 3, 0 for any other value.
size_t S7HeaderSize(uint8_t rosctr);
// Returns header + param + data; the lengths in the header are taken from param and data.
std::string BuildS7Pdu(uint8_t rosctr, uint16_t pdu_ref, std::string_view param,
                       std::string_view data, uint8_t error_class = 0, uint8_t error_code = 0);

struct S7Pdu {
  S7Header header;
  std::string_view param;  // views into the parsed buffer
  std::string_view data;
};
// Checks protocol id, a known ROSCTR, and that header + parameter + data is exactly the PDU.
Fault ParseS7Pdu(std::string_view pdu, S7Pdu* out);

// ---- Setup communication ----

struct SetupParams {
  uint16_t max_amq_calling = 1;
  uint16_t max_amq_called = 1;
  uint16_t pdu_length = kRequestedPduLength;
};
// F0 00 calling(2) called(2) pdu(2): the parameter of the job and of the response alike.
void PutSetupParam(std::string* dst, const SetupParams& p);
Fault GetSetupParam(std::string_view param, SetupParams* p);
// S7 PDU of the setup job.
std::string BuildSetupJob(uint16_t pdu_ref, uint16_t pdu_length);

// ---- Read var ----

struct ReadItem {
  uint8_t transport_size = kTsByte;
  uint16_t count = 0;      // elements; bytes for kTsByte
  uint16_t db_number = 0;  // 0 when the area is not a data block
  uint8_t area = kAreaDataBlock;
  uint32_t address = 0;  // byte * 8 + bit, 24 bits
};
void PutReadItem(std::string* dst, const ReadItem& item);
Fault GetReadItem(std::string_view* in, ReadItem* item);
// S7 PDU of a read job (at most 255 items).
std::string BuildReadJob(uint16_t pdu_ref, std::span<const ReadItem> items);
// The same PDU appended to *out.
void AppendReadJob(uint16_t pdu_ref, std::span<const ReadItem> items, std::string* out);

// One item of a read response.
struct ItemData {
  uint8_t return_code = kItemSuccess;
  uint8_t transport_size = kDataTsByte;
  std::string_view data;
};
// Writes rc, transport size, length (in bits for BIT/BYTE/INTEGER sizes, else in bytes), data,
// and a fill byte when data is odd and the item is not the last. A failed item (return code
// other than 0xFF) is written as rc 00 00 00 whatever data holds.
void PutItemData(std::string* dst, const ItemData& item, bool last);
// Reads one item including its fill byte; the length is checked against what remains.
Fault GetItemData(std::string_view* in, bool last, ItemData* item);

// ---- Read clock (userdata, group time) ----

// Userdata parameter: 00 01 12 len method type|group subfunction sequence
// [data unit ref, last data unit, error(2) when len is 8].
struct UserDataParam {
  uint8_t method = kUserDataRequest;
  uint8_t type = kUserDataTypeRequest;
  uint8_t group = kGroupTime;
  uint8_t subfunction = kSubReadClock;
  uint8_t sequence = 0;
  bool has_response_part = false;  // the four bytes below are present
  uint8_t data_unit_ref = 0;
  uint8_t last_data_unit = 0;
  uint16_t error = 0;
};
void PutUserDataParam(std::string* dst, const UserDataParam& p);
Fault GetUserDataParam(std::string_view param, UserDataParam* p);
// S7 PDU of the clock job: parameter 00 01 12 04 11 47 01 00, data 0A 00 00 00.
std::string BuildReadClockJob(uint16_t pdu_ref);

// The controller clock as the 10 BCD bytes carry it.
struct PlcClock {
  int year = 2000;  // full year; byte 2: 00..89 = 20xx, 90..99 = 19xx
  int month = 1;    // 1..12
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int weekday = 1;  // 1 = Sunday .. 7 = Saturday
};
// Writes the 10 BCD bytes (byte 0 reserved 00, byte 1 century 19/20). Values out of the
// two-digit range are written modulo 100.
void PutClockBcd(std::string* dst, const PlcClock& clock);
// Fails when a byte holds a nibble above 9. Field values are not range-checked: a controller
// with an unset clock may send month 0, and the caller decides what that means.
bool DecodeClockBcd(std::string_view bcd, PlcClock* clock);

// ---- Client side: responses checked against their request ----
//
// These return 0 or an error code of errors.h. Malformed frames give kErrProtocol with the
// failed check in *why (when why is not null); controller errors give the header-error or
// item codes.

// A setup response: ROSCTR 3 with error 0, the setup parameter, no data.
int ParseSetupResponse(std::string_view pdu, uint16_t pdu_ref, SetupParams* granted,
                       Fault* why = nullptr);
// A read response to a job of `item_count` items: header error, function and item count checked,
// every item parsed (its return code left for the caller).
int ParseReadResponse(std::string_view pdu, uint16_t pdu_ref, size_t item_count,
                      std::vector<ItemData>* items, Fault* why = nullptr);
// Checks one item of a byte read: its return code (an item error code when not 0xFF), a
// transport size of BYTE (length in bits) or octet string, and exactly `size` bytes of data.
int TakeReadBytes(const ItemData& item, size_t size, std::string_view* bytes, Fault* why = nullptr);
// A clock response: userdata response for group time / read clock, error 0, data FF 09 00 0A.
int ParseReadClockResponse(std::string_view pdu, uint16_t pdu_ref, PlcClock* clock,
                           Fault* why = nullptr);

}  // namespace drovik

#endif  // DROVIK_CODEC_H_
