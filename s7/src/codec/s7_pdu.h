// The S7 PDU inside a DT TPDU: header + parameter + data. The setup, read var and clock units
// (setup.h, read_var.h, clock.h) are built on this header.
#ifndef DROVIK_CODEC_S7_PDU_H_
#define DROVIK_CODEC_S7_PDU_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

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
// Appends the S7 header of a PDU whose parameter and data parts have the given sizes; the error
// bytes are written only for ROSCTR 2 and 3.
void PutS7Header(std::string* dst, uint8_t rosctr, uint16_t pdu_ref, size_t param_size,
                 size_t data_size, uint8_t error_class, uint8_t error_code);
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

}  // namespace drovik

#endif  // DROVIK_CODEC_S7_PDU_H_
