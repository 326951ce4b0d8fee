// Userdata PDUs (ROSCTR 7): the parameter every userdata exchange carries, and the one data item
// that follows it. The clock read (clock.h) and the system status list read (system_status.h)
// are built on them.
//
// Parameter:
//   +----------+-----+--------+------------+-------------+-----+--------------------------------+
//   | 00 01 12 | len | method | type|group | subfunction | seq | dur | last | error(2)          |
//   +----------+-----+--------+------------+-------------+-----+--------------------------------+
//   len 4 (requests: the four bytes after it) or 8 (answers and follow-ups: the four in brackets
//   too); method 11 request, 12 response; type in the high nibble (4 request, 8 response),
//   function group in the low nibble; dur the data unit reference; last 00 for the last piece.
// Data:
//   rc | transport size | length(2) | bytes      FF 09 len: octet string of len bytes
//                                               0A 00 00 00: no payload
#ifndef DROVIK_CODEC_USER_DATA_H_
#define DROVIK_CODEC_USER_DATA_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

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

// The one item of a userdata data part.
struct UserDataItem {
  uint8_t return_code = kItemSuccess;
  uint8_t transport_size = kDataTsOctet;
  std::string_view bytes;  // a view into the parsed data
};
// Appends 0A 00 00 00: a request without payload, or an answer that carries an error code.
void PutUserDataNoPayload(std::string* dst);
// Appends FF 09 len(2) and the bytes (at most 65535).
void PutUserDataOctets(std::string* dst, std::string_view bytes);
// Reads the whole data part as one item: its header, then exactly the length it announces in
// bytes (kTruncated when the data part ends before that, kTrailingBytes when bytes follow it).
Fault GetUserDataItem(std::string_view data, UserDataItem* item);

}  // namespace drovik

#endif  // DROVIK_CODEC_USER_DATA_H_
