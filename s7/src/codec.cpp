/*
 * Encodes and decodes the byte layouts of S7 over ISO-on-TCP: TPKT frames, COTP connect, data and
 * disconnect TPDUs, S7 PDU headers, and setup, read-var and clock parameters. Everything rests on
 * big-endian Put helpers that append to a string and Get helpers that consume from the front of a
 * string_view. Decoding goes from the outside in: SplitTpkt yields the TPDU, ParseDataTpdu or
 * AppendDataSegment yields the S7 PDU, ParseS7Pdu splits header, parameter and data, and the
 * function parsers read those parts. Parsed views point into the caller's buffer, and most parsers
 * fill a local value that they store only when every check passes.
 */
#include "codec.h"

#include "errors.h"

namespace drovik {

// ---- Primitives ----

void PutU8(std::string* dst, uint8_t v) { dst->push_back(static_cast<char>(v)); }

// Most significant byte first; each cast keeps only the byte that call needs, so v = 0x1234
// appends 0x12 then 0x34.
void PutU16(std::string* dst, uint16_t v) {
  PutU8(dst, static_cast<uint8_t>(v >> 8));
  PutU8(dst, static_cast<uint8_t>(v));
}

// Only the low 24 bits of v are written: 0x01ABCDEF appends AB CD EF, because the first cast keeps
// only bits 16 to 23.
void PutU24(std::string* dst, uint32_t v) {
  PutU8(dst, static_cast<uint8_t>(v >> 16));
  PutU16(dst, static_cast<uint16_t>(v));
}

void PutU32(std::string* dst, uint32_t v) {
  PutU16(dst, static_cast<uint16_t>(v >> 16));
  PutU16(dst, static_cast<uint16_t>(v));
}

namespace {

// Reads n bytes big-endian; n at most 4.
bool GetBigEndian(std::string_view* in, size_t n, uint32_t* v) {
  // A short input fails before any byte is read, so this call leaves the view unmoved; an earlier
  // field of a larger parse may still have been consumed.
  if (in->size() < n) return false;
  uint32_t r = 0;
  // Each byte shifts the earlier ones up by 8 bits, so 01 02 03 with n = 3 gives 0x010203; with n
  // at most 4 nothing is shifted out of 32 bits.
  for (size_t i = 0; i < n; ++i) r = (r << 8) | static_cast<uint8_t>((*in)[i]);
  in->remove_prefix(n);
  *v = r;
  return true;
}

}  // namespace

bool GetU8(std::string_view* in, uint8_t* v) {
  uint32_t r;
  if (!GetBigEndian(in, 1, &r)) return false;
  *v = static_cast<uint8_t>(r);
  return true;
}

bool GetU16(std::string_view* in, uint16_t* v) {
  uint32_t r;
  if (!GetBigEndian(in, 2, &r)) return false;
  *v = static_cast<uint16_t>(r);
  return true;
}

// The 24-bit value lands in the low bits of *v, and the top byte stays 0.
bool GetU24(std::string_view* in, uint32_t* v) { return GetBigEndian(in, 3, v); }

bool GetU32(std::string_view* in, uint32_t* v) { return GetBigEndian(in, 4, v); }

// *out views the same buffer as *in and is valid only while that buffer lives; n = 0 succeeds with
// an empty view.
bool GetBytes(std::string_view* in, size_t n, std::string_view* out) {
  if (in->size() < n) return false;
  *out = in->substr(0, n);
  in->remove_prefix(n);
  return true;
}

const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "no fault";
    case Fault::kTruncated:
      return "truncated";
    case Fault::kTrailingBytes:
      return "trailing bytes";
    case Fault::kTpktVersion:
      return "TPKT version";
    case Fault::kTpktLength:
      return "TPKT length";
    case Fault::kCotpLength:
      return "COTP length indicator";
    case Fault::kCotpCode:
      return "COTP TPDU code";
    case Fault::kCotpParameter:
      return "COTP parameter";
    case Fault::kCotpReference:
      return "COTP reference";
    case Fault::kS7ProtocolId:
      return "S7 protocol id";
    case Fault::kS7Rosctr:
      return "S7 ROSCTR";
    case Fault::kS7PduReference:
      return "S7 PDU reference";
    case Fault::kS7Lengths:
      return "S7 parameter/data length";
    case Fault::kS7Function:
      return "S7 function";
    case Fault::kS7ItemCount:
      return "S7 item count";
    case Fault::kS7ItemLength:
      return "S7 item length";
    case Fault::kS7TransportSize:
      return "S7 transport size";
    case Fault::kSegmentTooLarge:
      return "joined segments too large";
  }
  // Reached only for a value outside the enumerators, such as an integer cast to Fault.
  return "unknown fault";
}

// ---- TPKT ----

namespace {
// TPKT header plus the smallest TPDU (a DT header).
constexpr size_t kTpktMinLength = kTpktHeaderSize + kCotpDtSize;
}  // namespace

// The 16-bit length field counts the 4 header bytes plus the TPDU, so the TPDU must be at most
// 65531 bytes for the announced length to be right.
std::string WrapTpkt(std::string_view tpdu) {
  std::string frame;
  frame.reserve(kTpktHeaderSize + tpdu.size());
  PutU8(&frame, kTpktVersion);
  PutU8(&frame, 0);
  PutU16(&frame, static_cast<uint16_t>(kTpktHeaderSize + tpdu.size()));
  frame.append(tpdu);
  return frame;
}

// Lets a reader take the 4 header bytes first, learn the whole-frame length, then read the rest;
// max_length lets the caller set a tighter cap.
Fault ParseTpktHeader(std::string_view header, size_t max_length, size_t* frame_length) {
  uint8_t version, reserved;
  uint16_t length;
  // Fewer than 4 bytes gives kTruncated; the reserved byte is read only to step over it and is not
  // checked.
  if (!GetU8(&header, &version) || !GetU8(&header, &reserved) || !GetU16(&header, &length)) {
    return Fault::kTruncated;
  }
  if (version != kTpktVersion) return Fault::kTpktVersion;
  // The lower bound is the 4-byte TPKT header plus the 3-byte DT header, so 7.
  if (length < kTpktMinLength || length > max_length) return Fault::kTpktLength;
  *frame_length = length;
  return Fault::kNone;
}

Fault SplitTpkt(std::string_view frame, std::string_view* tpdu) {
  size_t length = 0;
  Fault f = ParseTpktHeader(frame, kTpktMaxLength, &length);
  if (f != Fault::kNone) return f;
  // Unlike ParseTpktHeader, this requires the buffer to be exactly one frame: extra bytes and
  // missing bytes both give kTpktLength.
  if (length != frame.size()) return Fault::kTpktLength;
  *tpdu = frame.substr(kTpktHeaderSize);
  return Fault::kNone;
}

// ---- COTP ----

Fault PeekCotpCode(std::string_view tpdu, uint8_t* code) {
  if (tpdu.size() < 2) return Fault::kTruncated;
  // Byte 1 is the code because byte 0 is the length indicator; LI itself is not checked here, so
  // the matching Parse call still has to run.
  uint8_t c = static_cast<uint8_t>(tpdu[1]);
  // CR and CC carry a credit in the low nibble (always 0 in class 0, but tolerated).
  if ((c & 0xF0) == kCotpCr || (c & 0xF0) == kCotpCc) c &= 0xF0;
  *code = c;
  return Fault::kNone;
}

namespace {

// Checks LI against the TPDU and gives the LI-covered bytes after LI (the TPDU header) and
// the bytes after the header (user data).
Fault SplitCotpHeader(std::string_view tpdu, std::string_view* header, std::string_view* rest) {
  // LI counts the header bytes after itself: for 02 F0 80 followed by a PDU, LI is 2, *header is
  // F0 80 and *rest is the PDU.
  uint8_t li;
  if (!GetU8(&tpdu, &li)) return Fault::kTruncated;
  // LI = 0 would leave no room for the TPDU code that every caller reads next.
  if (li == 0 || li == 0xFF) return Fault::kCotpLength;  // 0xFF is reserved by ISO 8073
  // An LI that reaches past the end of the TPDU is reported as a length fault, not as truncation.
  if (!GetBytes(&tpdu, li, header)) return Fault::kCotpLength;
  *rest = tpdu;
  return Fault::kNone;
}

}  // namespace

// Parameters are built first because LI must count them before the fixed fields are written.
std::string BuildCotpConnection(const CotpConnection& c) {
  std::string params;
  if (c.tpdu_size) {
    PutU8(&params, kCotpParamTpduSize);
    PutU8(&params, 1);
    PutU8(&params, *c.tpdu_size);
  }
  if (c.calling_tsap) {
    PutU8(&params, kCotpParamCallingTsap);
    PutU8(&params, 2);
    PutU16(&params, *c.calling_tsap);
  }
  if (c.called_tsap) {
    PutU8(&params, kCotpParamCalledTsap);
    PutU8(&params, 2);
    PutU16(&params, *c.called_tsap);
  }
  std::string tpdu;
  // LI does not count its own byte, hence the minus 1; with all three parameters present, params
  // adds 3 + 4 + 4 = 11 bytes.
  PutU8(&tpdu, static_cast<uint8_t>(kCotpConnectFixedSize - 1 + params.size()));
  PutU8(&tpdu, c.code);
  PutU16(&tpdu, c.dst_ref);
  PutU16(&tpdu, c.src_ref);
  PutU8(&tpdu, c.class_option);
  tpdu += params;
  return tpdu;
}

Fault ParseCotpConnection(std::string_view tpdu, CotpConnection* c) {
  std::string_view header, rest;
  Fault f = SplitCotpHeader(tpdu, &header, &rest);
  if (f != Fault::kNone) return f;
  // CR and CC are taken without user data: any byte beyond what LI covers is rejected.
  if (!rest.empty()) return Fault::kTrailingBytes;
  CotpConnection out;
  // Missing fixed fields mean LI was too small for a connection TPDU.
  if (!GetU8(&header, &out.code) || !GetU16(&header, &out.dst_ref) ||
      !GetU16(&header, &out.src_ref) || !GetU8(&header, &out.class_option)) {
    return Fault::kCotpLength;
  }
  // Drops the credit nibble before comparing, as PeekCotpCode does.
  out.code &= 0xF0;
  if (out.code != kCotpCr && out.code != kCotpCc) return Fault::kCotpCode;
  // Parameters fill the rest of the LI-covered header as code, length, value; a length that runs
  // past it fails the whole TPDU, and a repeated parameter overwrites the earlier value.
  while (!header.empty()) {
    uint8_t code, length;
    std::string_view value;
    if (!GetU8(&header, &code) || !GetU8(&header, &length) || !GetBytes(&header, length, &value)) {
      return Fault::kCotpParameter;
    }
    switch (code) {
      case kCotpParamTpduSize: {
        uint8_t n;
        if (length != 1 || !GetU8(&value, &n)) return Fault::kCotpParameter;
        // The size code is an exponent: n = 0x0A means 2^10 = 1024 bytes.
        if (n < kCotpTpduSizeMin || n > kCotpTpduSizeMax) return Fault::kCotpParameter;
        out.tpdu_size = n;
        break;
      }
      case kCotpParamCallingTsap:
      case kCotpParamCalledTsap: {
        uint16_t tsap;
        if (length != 2 || !GetU16(&value, &tsap)) return Fault::kCotpParameter;
        (code == kCotpParamCallingTsap ? out.calling_tsap : out.called_tsap) = tsap;
        break;
      }
      default:
        // GetBytes has already consumed the value, so skipping needs no further step.
        break;  // other class 0 parameters (e.g. checksum, version) carry nothing we use
    }
  }
  *c = out;
  return Fault::kNone;
}

// LI is kCotpDtSize - 1 because LI does not count itself; the third byte is the EOT flag, or 0
// when more segments follow.
std::string BuildDataTpdu(std::string_view payload, bool eot) {
  std::string tpdu;
  tpdu.reserve(kCotpDtSize + payload.size());
  PutU8(&tpdu, kCotpDtSize - 1);
  PutU8(&tpdu, kCotpDt);
  PutU8(&tpdu, eot ? kCotpEot : 0);
  tpdu.append(payload);
  return tpdu;
}

Fault ParseDataTpdu(std::string_view tpdu, std::string_view* payload, bool* eot) {
  std::string_view header, rest;
  Fault f = SplitCotpHeader(tpdu, &header, &rest);
  if (f != Fault::kNone) return f;
  uint8_t code, number;
  if (!GetU8(&header, &code)) return Fault::kCotpLength;
  if (code != kCotpDt) return Fault::kCotpCode;
  // The header must be exactly the code and one number byte, and a longer LI is rejected; only the
  // EOT bit of the number byte is kept.
  if (!GetU8(&header, &number) || !header.empty()) return Fault::kCotpLength;
  *eot = (number & kCotpEot) != 0;
  *payload = rest;
  return Fault::kNone;
}

// Writes the same bytes as WrapTpkt(BuildDataTpdu(pdu, eot)), but after whatever *out already
// holds, so several frames can queue in one buffer.
void AppendDataFrame(std::string_view pdu, bool eot, std::string* out) {
  // Built in place: this is on the path of every request and answer, and a caller that keeps
  // *out allocates nothing once it has grown.
  out->reserve(out->size() + kTpktHeaderSize + kCotpDtSize + pdu.size());
  PutU8(out, kTpktVersion);
  PutU8(out, 0);
  // The length covers the TPKT header, the DT header and pdu, so pdu must be at most 65528 bytes
  // for the 16-bit field to hold it.
  PutU16(out, static_cast<uint16_t>(kTpktHeaderSize + kCotpDtSize + pdu.size()));
  PutU8(out, kCotpDtSize - 1);
  PutU8(out, kCotpDt);
  PutU8(out, eot ? kCotpEot : 0);
  out->append(pdu);
}

std::string BuildDataFrame(std::string_view pdu, bool eot) {
  std::string frame;
  AppendDataFrame(pdu, eot, &frame);
  return frame;
}

// Called once per received DT TPDU: *joined must be kept across calls until *complete is true, and
// a new PDU needs an empty *joined, since this only appends.
Fault AppendDataSegment(std::string_view tpdu, size_t max_pdu, std::string* joined,
                        bool* complete) {
  std::string_view payload;
  bool eot = false;
  Fault f = ParseDataTpdu(tpdu, &payload, &eot);
  if (f != Fault::kNone) return f;
  // Checked before appending, so a rejected segment leaves *joined unchanged: with 900 bytes
  // joined, a 200-byte payload and max_pdu 1024, 1100 > 1024 fails.
  if (joined->size() + payload.size() > max_pdu) return Fault::kSegmentTooLarge;
  joined->append(payload);
  *complete = eot;
  return Fault::kNone;
}

// A DR has fixed fields: LI, code, two references and the reason byte, with LI again excluding
// itself.
std::string BuildCotpDisconnect(const CotpDisconnect& d) {
  std::string tpdu;
  PutU8(&tpdu, kCotpDisconnectSize - 1);
  PutU8(&tpdu, kCotpDr);
  PutU16(&tpdu, d.dst_ref);
  PutU16(&tpdu, d.src_ref);
  PutU8(&tpdu, d.reason);
  return tpdu;
}

// Reads only the fields the struct holds; bytes after the reason byte are left unread.
Fault ParseCotpDisconnect(std::string_view tpdu, CotpDisconnect* d) {
  std::string_view header, rest;
  Fault f = SplitCotpHeader(tpdu, &header, &rest);
  if (f != Fault::kNone) return f;
  CotpDisconnect out;
  uint8_t code;
  if (!GetU8(&header, &code)) return Fault::kCotpLength;
  if (code != kCotpDr) return Fault::kCotpCode;
  if (!GetU16(&header, &out.dst_ref) || !GetU16(&header, &out.src_ref) ||
      !GetU8(&header, &out.reason)) {
    return Fault::kCotpLength;
  }
  *d = out;
  return Fault::kNone;
}

// ---- S7 PDU ----

size_t S7HeaderSize(uint8_t rosctr) {
  // Job and userdata PDUs have the short header, and the two acknowledgement kinds add error class
  // and code. 0 marks an unknown ROSCTR, which ParseS7Pdu turns into kS7Rosctr.
  switch (rosctr) {
    case kRosctrJob:
    case kRosctrUserData:
      return kS7HeaderSizeShort;
    case kRosctrAck:
    case kRosctrAckData:
      return kS7HeaderSizeLong;
    default:
      return 0;
  }
}

namespace {

// The S7 header of a PDU whose parameter and data parts have the given sizes.
void PutS7Header(std::string* dst, uint8_t rosctr, uint16_t pdu_ref, size_t param_size,
                 size_t data_size, uint8_t error_class, uint8_t error_code) {
  // Redundancy is always written as 0; the sizes are narrowed to 16 bits, so param and data must
  // each fit in 65535 bytes.
  PutU8(dst, kS7ProtocolId);
  PutU8(dst, rosctr);
  PutU16(dst, 0);
  PutU16(dst, pdu_ref);
  PutU16(dst, static_cast<uint16_t>(param_size));
  PutU16(dst, static_cast<uint16_t>(data_size));
  // The error bytes exist only in the long header, so for job and userdata the error arguments are
  // dropped.
  if (S7HeaderSize(rosctr) == kS7HeaderSizeLong) {
    PutU8(dst, error_class);
    PutU8(dst, error_code);
  }
}

}  // namespace

// The reserve uses the long header size for every ROSCTR, which is 2 bytes more than a short
// header needs.
std::string BuildS7Pdu(uint8_t rosctr, uint16_t pdu_ref, std::string_view param,
                       std::string_view data, uint8_t error_class, uint8_t error_code) {
  std::string pdu;
  pdu.reserve(kS7HeaderSizeLong + param.size() + data.size());
  PutS7Header(&pdu, rosctr, pdu_ref, param.size(), data.size(), error_class, error_code);
  pdu.append(param);
  pdu.append(data);
  return pdu;
}

Fault ParseS7Pdu(std::string_view pdu, S7Pdu* out) {
  S7Pdu r;
  S7Header& h = r.header;
  uint8_t id;
  if (!GetU8(&pdu, &id)) return Fault::kTruncated;
  if (id != kS7ProtocolId) return Fault::kS7ProtocolId;
  if (!GetU8(&pdu, &h.rosctr)) return Fault::kTruncated;
  size_t header_size = S7HeaderSize(h.rosctr);
  // The ROSCTR is checked before the rest of the header because it decides whether the header is
  // 10 or 12 bytes.
  if (header_size == 0) return Fault::kS7Rosctr;
  if (!GetU16(&pdu, &h.redundancy) || !GetU16(&pdu, &h.pdu_ref) || !GetU16(&pdu, &h.param_length) ||
      !GetU16(&pdu, &h.data_length)) {
    return Fault::kTruncated;
  }
  if (header_size == kS7HeaderSizeLong &&
      (!GetU8(&pdu, &h.error_class) || !GetU8(&pdu, &h.error_code))) {
    return Fault::kTruncated;
  }
  // The sum is formed in size_t to compare with pdu.size() in one type; param_length 14 and
  // data_length 4 need exactly 18 bytes after the header.
  if (size_t{h.param_length} + h.data_length != pdu.size()) return Fault::kS7Lengths;
  // param and data are views into the caller's buffer, which must outlive *out.
  r.param = pdu.substr(0, h.param_length);
  r.data = pdu.substr(h.param_length);
  *out = r;
  return Fault::kNone;
}

// ---- Setup communication ----

void PutSetupParam(std::string* dst, const SetupParams& p) {
  // Eight bytes: the function, a zero reserved byte, then the three 16-bit values in this order.
  PutU8(dst, kFuncSetupCommunication);
  PutU8(dst, 0);
  PutU16(dst, p.max_amq_calling);
  PutU16(dst, p.max_amq_called);
  PutU16(dst, p.pdu_length);
}

Fault GetSetupParam(std::string_view param, SetupParams* p) {
  uint8_t function, reserved;
  SetupParams out;
  if (!GetU8(&param, &function)) return Fault::kTruncated;
  if (function != kFuncSetupCommunication) return Fault::kS7Function;
  // The reserved byte is read only to step over it, and its value is not checked.
  if (!GetU8(&param, &reserved) || !GetU16(&param, &out.max_amq_calling) ||
      !GetU16(&param, &out.max_amq_called) || !GetU16(&param, &out.pdu_length)) {
    return Fault::kTruncated;
  }
  // The parameter must be exactly those eight bytes.
  if (!param.empty()) return Fault::kTrailingBytes;
  *p = out;
  return Fault::kNone;
}

// Only the PDU length is set; both amq values keep the SetupParams default of 1, and the job has
// no data part.
std::string BuildSetupJob(uint16_t pdu_ref, uint16_t pdu_length) {
  SetupParams p;
  p.pdu_length = pdu_length;
  std::string param;
  PutSetupParam(&param, p);
  return BuildS7Pdu(kRosctrJob, pdu_ref, param, {});
}

// ---- Read var ----

void PutReadItem(std::string* dst, const ReadItem& item) {
  // Twelve bytes per item: spec, length, syntax, transport size, count(2), DB number(2), area,
  // address(3).
  PutU8(dst, kVarSpec);
  PutU8(dst, kVarSpecLength);
  PutU8(dst, kSyntaxS7Any);
  PutU8(dst, item.transport_size);
  PutU16(dst, item.count);
  PutU16(dst, item.db_number);
  PutU8(dst, item.area);
  // Only the low 24 bits of the address go out; byte 10 bit 3 is 10 * 8 + 3 = 83.
  PutU24(dst, item.address);
}

// Advances *in, so successive calls read successive items; a wrong spec, length or syntax byte
// counts as a function fault, not truncation.
Fault GetReadItem(std::string_view* in, ReadItem* item) {
  uint8_t var_spec, length, syntax;
  ReadItem out;
  if (!GetU8(in, &var_spec) || !GetU8(in, &length) || !GetU8(in, &syntax)) return Fault::kTruncated;
  if (var_spec != kVarSpec || length != kVarSpecLength || syntax != kSyntaxS7Any) {
    return Fault::kS7Function;
  }
  if (!GetU8(in, &out.transport_size) || !GetU16(in, &out.count) || !GetU16(in, &out.db_number) ||
      !GetU8(in, &out.area) || !GetU24(in, &out.address)) {
    return Fault::kTruncated;
  }
  *item = out;
  return Fault::kNone;
}

void AppendReadJob(uint16_t pdu_ref, std::span<const ReadItem> items, std::string* out) {
  // The size comes from the constants so the header can be written before the items; it has to
  // equal the two leading bytes plus what PutReadItem writes per item.
  const size_t param_size = kReadParamHeaderSize + items.size() * kReadItemSize;
  out->reserve(out->size() + kS7HeaderSizeShort + param_size);
  PutS7Header(out, kRosctrJob, pdu_ref, param_size, 0, 0, 0);
  PutU8(out, kFuncReadVar);
  // The count is a single byte, so at most 255 items fit.
  PutU8(out, static_cast<uint8_t>(items.size()));
  for (const ReadItem& item : items) PutReadItem(out, item);
}

std::string BuildReadJob(uint16_t pdu_ref, std::span<const ReadItem> items) {
  std::string pdu;
  AppendReadJob(pdu_ref, items, &pdu);
  return pdu;
}

namespace {

// Sizes whose length field counts bits rather than bytes.
bool LengthInBits(uint8_t transport_size) {
  // BIT is included although its bit count equals its byte count (one byte per bit), so both
  // callers test for BIT first.
  return transport_size == kDataTsBit || transport_size == kDataTsByte ||
         transport_size == kDataTsInteger;
}

}  // namespace

void PutItemData(std::string* dst, const ItemData& item, bool last) {
  // A failed item carries no data: its return code, NULL transport size and length 0, whatever
  // item.data holds, and no fill byte.
  if (item.return_code != kItemSuccess) {
    PutU8(dst, item.return_code);
    PutU8(dst, kDataTsNull);
    PutU16(dst, 0);
    return;
  }
  PutU8(dst, item.return_code);
  PutU8(dst, item.transport_size);
  size_t n = item.data.size();
  // A bit item carries one byte per bit with the length in bits; BYTE and INTEGER count bits.
  size_t length = n;
  // BIT keeps length = n; BYTE and INTEGER multiply by 8, so 3 BYTE data bytes give length 24;
  // other sizes such as octet string count bytes.
  if (item.transport_size != kDataTsBit && LengthInBits(item.transport_size)) length = n * 8;
  PutU16(dst, static_cast<uint16_t>(length));
  dst->append(item.data);
  // An odd data part gets one fill byte so the next item starts at an even offset; the last item
  // gets none.
  if (n % 2 == 1 && !last) PutU8(dst, 0);
}

Fault GetItemData(std::string_view* in, bool last, ItemData* item) {
  ItemData out;
  uint16_t length;
  if (!GetU8(in, &out.return_code) || !GetU8(in, &out.transport_size) || !GetU16(in, &length)) {
    return Fault::kTruncated;
  }
  size_t n = length;
  // Order matters: LengthInBits also matches BIT and would divide its length by 8, so BIT must be
  // tested first.
  if (out.transport_size == kDataTsBit) {
    n = length;  // one byte per bit
  } else if (LengthInBits(out.transport_size)) {
    // A BYTE length of 20 bits is no whole byte count and is rejected; 24 gives n = 3.
    if (length % 8 != 0) return Fault::kS7ItemLength;
    n = length / 8;
  } else if (out.transport_size != kDataTsNull && out.transport_size != kDataTsReal &&
             out.transport_size != kDataTsOctet) {
    // Sizes not listed are rejected; NULL, REAL and octet string keep the length as a byte count.
    return Fault::kS7TransportSize;
  }
  // A failed item may not announce data, matching the zero-length form PutItemData writes.
  if (out.return_code != kItemSuccess && n != 0) return Fault::kS7ItemLength;
  if (!GetBytes(in, n, &out.data)) return Fault::kS7ItemLength;
  // After an odd item that is not the last, the fill byte must be present and its value is
  // ignored, so 3 data bytes consume 4.
  if (n % 2 == 1 && !last) {
    std::string_view fill;
    if (!GetBytes(in, 1, &fill)) return Fault::kS7ItemLength;
  }
  *item = out;
  return Fault::kNone;
}

// ---- Read clock ----

namespace {
// A fixed three-byte head that PutUserDataParam writes and GetUserDataParam requires byte for
// byte.
constexpr uint8_t kUserDataHead[] = {0x00, 0x01, 0x12};
// The length byte counts the bytes after it: method, type|group, subfunction and sequence make 4,
// and data unit ref, last data unit and the 2-byte error bring it to 8.
constexpr uint8_t kUserDataRequestLength = 4;
constexpr uint8_t kUserDataResponseLength = 8;
}  // namespace

void PutUserDataParam(std::string* dst, const UserDataParam& p) {
  for (uint8_t b : kUserDataHead) PutU8(dst, b);
  // has_response_part alone decides both the length byte and whether the four trailing bytes are
  // written, which keeps the two consistent.
  PutU8(dst, p.has_response_part ? kUserDataResponseLength : kUserDataRequestLength);
  PutU8(dst, p.method);
  // Type takes the high nibble and group the low one; the uint8_t cast drops any type bits above
  // the fourth.
  PutU8(dst, static_cast<uint8_t>((p.type << 4) | (p.group & 0x0F)));
  PutU8(dst, p.subfunction);
  PutU8(dst, p.sequence);
  if (p.has_response_part) {
    PutU8(dst, p.data_unit_ref);
    PutU8(dst, p.last_data_unit);
    PutU16(dst, p.error);
  }
}

Fault GetUserDataParam(std::string_view param, UserDataParam* p) {
  UserDataParam out;
  // Any byte of the head that differs counts as a wrong function.
  for (uint8_t expected : kUserDataHead) {
    uint8_t b;
    if (!GetU8(&param, &b)) return Fault::kTruncated;
    if (b != expected) return Fault::kS7Function;
  }
  uint8_t length, type_group;
  if (!GetU8(&param, &length)) return Fault::kTruncated;
  if (length != kUserDataRequestLength && length != kUserDataResponseLength) {
    return Fault::kS7Lengths;
  }
  // The rest must be exactly the announced length, so the reads below cannot run short, and their
  // results need no check.
  if (param.size() != length) return Fault::kS7Lengths;
  GetU8(&param, &out.method);
  GetU8(&param, &type_group);
  GetU8(&param, &out.subfunction);
  GetU8(&param, &out.sequence);
  out.type = type_group >> 4;
  out.group = type_group & 0x0F;
  out.has_response_part = length == kUserDataResponseLength;
  if (out.has_response_part) {
    GetU8(&param, &out.data_unit_ref);
    GetU8(&param, &out.last_data_unit);
    GetU16(&param, &out.error);
  }
  *p = out;
  return Fault::kNone;
}

// The default UserDataParam is the request form without a response part, for group time and
// subfunction read clock.
std::string BuildReadClockJob(uint16_t pdu_ref) {
  std::string param;
  PutUserDataParam(&param, UserDataParam{});
  // Request data: return code 0x0A with no data, the convention for "no payload".
  std::string data;
  PutU8(&data, kItemObjectMissing);
  PutU8(&data, kDataTsNull);
  PutU16(&data, 0);
  // ROSCTR userdata uses the short header, so no error bytes are written.
  return BuildS7Pdu(kRosctrUserData, pdu_ref, param, data);
}

namespace {

// Keeps the last two decimal digits and folds negatives into 0..99: 2024 becomes 24, written 0x24,
// and -5, whose remainder is -5 in C++, becomes 95.
uint8_t ToBcd(int v) {
  v %= 100;
  if (v < 0) v += 100;
  return static_cast<uint8_t>(((v / 10) << 4) | (v % 10));
}

bool FromBcd(uint8_t b, int* v) {
  // A nibble above 9 is no decimal digit, so 0x1A is rejected and 0x59 gives 59.
  int hi = b >> 4, lo = b & 0x0F;
  if (hi > 9 || lo > 9) return false;
  *v = hi * 10 + lo;
  return true;
}

}  // namespace

void PutClockBcd(std::string* dst, const PlcClock& c) {
  // Byte 0 is written 0 and byte 1 takes the century, so year 2024 gives 0x20 then 0x24.
  PutU8(dst, 0);
  PutU8(dst, ToBcd(c.year / 100));
  PutU8(dst, ToBcd(c.year));
  PutU8(dst, ToBcd(c.month));
  PutU8(dst, ToBcd(c.day));
  PutU8(dst, ToBcd(c.hour));
  PutU8(dst, ToBcd(c.minute));
  PutU8(dst, ToBcd(c.second));
  // Milliseconds span bytes 8 and 9: 123 ms gives 0x12 in byte 8 and 3 in the high nibble of byte
  // 9, whose low nibble holds the weekday.
  int ms = c.millisecond % 1000;
  PutU8(dst, ToBcd(ms / 10));
  PutU8(dst, static_cast<uint8_t>(((ms % 10) << 4) | (c.weekday & 0x0F)));
}

bool DecodeClockBcd(std::string_view bcd, PlcClock* clock) {
  // Bytes 0 and 1 are never read.
  if (bcd.size() != kClockBcdSize) return false;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(bcd[i]); };
  PlcClock c;
  int year_low, ms_high;
  // Byte 1 (century) is unreliable on some controllers; byte 2 alone decides the year.
  if (!FromBcd(byte(2), &year_low) || !FromBcd(byte(3), &c.month) || !FromBcd(byte(4), &c.day) ||
      !FromBcd(byte(5), &c.hour) || !FromBcd(byte(6), &c.minute) || !FromBcd(byte(7), &c.second) ||
      !FromBcd(byte(8), &ms_high)) {
    return false;
  }
  // The last millisecond digit shares byte 9 with the weekday, so it is checked as a single
  // nibble.
  int ms_low = byte(9) >> 4;
  if (ms_low > 9) return false;
  // Two digits map to a year in 1990..2089: 89 gives 2089 and 90 gives 1990.
  c.year = year_low < 90 ? 2000 + year_low : 1900 + year_low;
  // 0x12 in byte 8 and a high nibble of 3 in byte 9 give 12 * 10 + 3 = 123 ms.
  c.millisecond = ms_high * 10 + ms_low;
  c.weekday = byte(9) & 0x0F;
  *clock = c;
  return true;
}

// ---- Client side ----

namespace {

// Returns kErrProtocol in every case; the fault is stored only when the caller passed somewhere to
// put it.
int ProtocolError(Fault fault, Fault* why) {
  if (why != nullptr) *why = fault;
  return kErrProtocol;
}

// Parses the PDU, checks the reference and that ROSCTR is one of the two expected.
Fault ParseResponseHeader(std::string_view pdu, uint16_t pdu_ref, uint8_t rosctr_a,
                          uint8_t rosctr_b, S7Pdu* out) {
  // Passing the same ROSCTR twice expects exactly one value, as the clock parser does.
  Fault f = ParseS7Pdu(pdu, out);
  if (f != Fault::kNone) return f;
  if (out->header.rosctr != rosctr_a && out->header.rosctr != rosctr_b) return Fault::kS7Rosctr;
  // The reference is checked after the ROSCTR, so a PDU wrong in both reports the ROSCTR.
  if (out->header.pdu_ref != pdu_ref) return Fault::kS7PduReference;
  return Fault::kNone;
}

}  // namespace

int ParseSetupResponse(std::string_view pdu, uint16_t pdu_ref, SetupParams* granted, Fault* why) {
  S7Pdu s7;
  // Plain ACK is accepted here so that an error it carries comes back as the controller's code
  // rather than a protocol fault.
  Fault f = ParseResponseHeader(pdu, pdu_ref, kRosctrAckData, kRosctrAck, &s7);
  if (f != Fault::kNone) return ProtocolError(f, why);
  if (s7.header.error_class != 0 || s7.header.error_code != 0) {
    return HeaderErrorCode(s7.header.error_class, s7.header.error_code);
  }
  // With no error reported, only ACK_DATA may carry the granted parameters.
  if (s7.header.rosctr != kRosctrAckData) return ProtocolError(Fault::kS7Rosctr, why);
  if (!s7.data.empty()) return ProtocolError(Fault::kS7Lengths, why);
  f = GetSetupParam(s7.param, granted);
  if (f != Fault::kNone) return ProtocolError(f, why);
  return 0;
}

int ParseReadResponse(std::string_view pdu, uint16_t pdu_ref, size_t item_count,
                      std::vector<ItemData>* items, Fault* why) {
  S7Pdu s7;
  Fault f = ParseResponseHeader(pdu, pdu_ref, kRosctrAckData, kRosctrAck, &s7);
  if (f != Fault::kNone) return ProtocolError(f, why);
  // A job-level error (e.g. PUT/GET access off) comes as ROSCTR 2 or 3 with class and code.
  if (s7.header.error_class != 0 || s7.header.error_code != 0) {
    return HeaderErrorCode(s7.header.error_class, s7.header.error_code);
  }
  if (s7.header.rosctr != kRosctrAckData) return ProtocolError(Fault::kS7Rosctr, why);
  std::string_view param = s7.param;
  uint8_t function, count;
  // The parameter of a read response is only the function byte and the item count.
  if (!GetU8(&param, &function) || !GetU8(&param, &count)) {
    return ProtocolError(Fault::kS7Lengths, why);
  }
  if (function != kFuncReadVar) return ProtocolError(Fault::kS7Function, why);
  if (!param.empty()) return ProtocolError(Fault::kS7Lengths, why);
  // A count that differs from the request gives kS7ItemCount before any item is read.
  if (count != item_count) return ProtocolError(Fault::kS7ItemCount, why);
  std::vector<ItemData> out(count);
  std::string_view data = s7.data;
  for (size_t i = 0; i < count; ++i) {
    // Only the last item is parsed without a fill byte, and i + 1 == count marks it.
    f = GetItemData(&data, i + 1 == count, &out[i]);
    if (f != Fault::kNone) return ProtocolError(f, why);
  }
  // The items must use up the whole data part; *items is replaced only after this passes.
  if (!data.empty()) return ProtocolError(Fault::kTrailingBytes, why);
  *items = std::move(out);
  return 0;
}

// The item's own error code wins over any transport or size check.
int TakeReadBytes(const ItemData& item, size_t size, std::string_view* bytes, Fault* why) {
  if (item.return_code != kItemSuccess) return ItemErrorCode(item.return_code);
  if (item.transport_size != kDataTsByte && item.transport_size != kDataTsOctet) {
    return ProtocolError(Fault::kS7TransportSize, why);
  }
  // GetItemData has already turned a BYTE bit length into bytes, so size is compared in bytes: a
  // 4-byte request answered with 3 fails.
  if (item.data.size() != size) return ProtocolError(Fault::kS7ItemLength, why);
  *bytes = item.data;
  return 0;
}

int ParseReadClockResponse(std::string_view pdu, uint16_t pdu_ref, PlcClock* clock, Fault* why) {
  S7Pdu s7;
  // Userdata has the short header without error bytes, so controller errors arrive in the
  // parameter's error field instead.
  Fault f = ParseResponseHeader(pdu, pdu_ref, kRosctrUserData, kRosctrUserData, &s7);
  if (f != Fault::kNone) return ProtocolError(f, why);
  UserDataParam p;
  f = GetUserDataParam(s7.param, &p);
  if (f != Fault::kNone) return ProtocolError(f, why);
  // Every field must identify a read-clock response, and any mismatch is a function fault.
  if (!p.has_response_part || p.method != kUserDataResponse || p.type != kUserDataTypeResponse ||
      p.group != kGroupTime || p.subfunction != kSubReadClock) {
    return ProtocolError(Fault::kS7Function, why);
  }
  // The 16-bit error is split into its high byte as class and low byte as code for
  // HeaderErrorCode: 0x8104 gives class 0x81 and code 0x04.
  if (p.error != 0)
    return HeaderErrorCode(static_cast<uint8_t>(p.error >> 8), static_cast<uint8_t>(p.error));
  std::string_view data = s7.data;
  uint8_t rc, transport_size;
  uint16_t length;
  std::string_view bcd;
  // A data part shorter than the 4-byte item head is reported as a length fault.
  if (!GetU8(&data, &rc) || !GetU8(&data, &transport_size) || !GetU16(&data, &length)) {
    return ProtocolError(Fault::kS7Lengths, why);
  }
  if (rc != kItemSuccess) return ItemErrorCode(rc);
  // The clock comes as an octet string, so its length counts bytes and must be exactly
  // kClockBcdSize.
  if (transport_size != kDataTsOctet) return ProtocolError(Fault::kS7TransportSize, why);
  if (length != kClockBcdSize || !GetBytes(&data, length, &bcd)) {
    return ProtocolError(Fault::kS7ItemLength, why);
  }
  if (!data.empty()) return ProtocolError(Fault::kTrailingBytes, why);
  // Bad BCD gives kErrClockInvalid rather than a protocol error, and *why is left unset.
  if (!DecodeClockBcd(bcd, clock)) return kErrClockInvalid;
  return 0;
}

}  // namespace drovik
