// The ISO transport frames that carry S7 over TCP: TPKT (RFC 1006) around one COTP TPDU
// (ISO 8073 class 0). A frame is TPKT + TPDU; a DT TPDU carries an S7 PDU, possibly in segments.
// Pure functions over bytes: Build* return a finished TPDU or frame; Parse* check a whole unit and
// never read past the view they are given.
#ifndef DROVIK_CODEC_ISO_TRANSPORT_H_
#define DROVIK_CODEC_ISO_TRANSPORT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "s7/src/codec/fault.h"
#include "s7/src/codec/protocol.h"

namespace drovik {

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
  std::optional<uint8_t> tpdu_size;      // C0: 2^n bytes, n in 0x07..0x0D
  std::optional<uint16_t> calling_tsap;  // C1: the requester's (local) TSAP
  std::optional<uint16_t> called_tsap;   // C2: the responder's (remote) TSAP
};
// Writes C0, C1, C2 in that order, each only when present.
std::string BuildCotpConnection(const CotpConnection& c);
// Accepts CR and CC, parameters in any order; unknown parameters are skipped, known ones must
// have their proper length (C0 1 byte, C1/C2 2 bytes; else kCotpParameter), and C0 must name a
// size, 0x07 (128 bytes) to 0x0D (8192 bytes) (else kCotpTpduSize).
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

}  // namespace drovik

#endif  // DROVIK_CODEC_ISO_TRANSPORT_H_
