#include "s7/src/codec/iso_transport.h"

#include "s7/src/codec/coding.h"

namespace drovik {

// ---- TPKT ----

namespace {
// TPKT header plus the smallest TPDU (a DT header).
constexpr size_t kTpktMinLength = kTpktHeaderSize + kCotpDtSize;
}  // namespace

std::string WrapTpkt(std::string_view tpdu) {
  std::string frame;
  frame.reserve(kTpktHeaderSize + tpdu.size());
  PutU8(&frame, kTpktVersion);
  PutU8(&frame, 0);
  PutU16(&frame, static_cast<uint16_t>(kTpktHeaderSize + tpdu.size()));
  frame.append(tpdu);
  return frame;
}

Fault ParseTpktHeader(std::string_view header, size_t max_length, size_t* frame_length) {
  uint8_t version, reserved;
  uint16_t length;
  if (!GetU8(&header, &version) || !GetU8(&header, &reserved) || !GetU16(&header, &length)) {
    return Fault::kTruncated;
  }
  if (version != kTpktVersion) return Fault::kTpktVersion;
  if (length < kTpktMinLength || length > max_length) return Fault::kTpktLength;
  *frame_length = length;
  return Fault::kNone;
}

Fault SplitTpkt(std::string_view frame, std::string_view* tpdu) {
  size_t length = 0;
  Fault f = ParseTpktHeader(frame, kTpktMaxLength, &length);
  if (f != Fault::kNone) return f;
  if (length != frame.size()) return Fault::kTpktLength;
  *tpdu = frame.substr(kTpktHeaderSize);
  return Fault::kNone;
}

// ---- COTP ----

Fault PeekCotpCode(std::string_view tpdu, uint8_t* code) {
  if (tpdu.size() < 2) return Fault::kTruncated;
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
  uint8_t li;
  if (!GetU8(&tpdu, &li)) return Fault::kTruncated;
  if (li == 0 || li == 0xFF) return Fault::kCotpLength;  // 0xFF is reserved by ISO 8073
  if (!GetBytes(&tpdu, li, header)) return Fault::kCotpLength;
  *rest = tpdu;
  return Fault::kNone;
}

}  // namespace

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
  if (!rest.empty()) return Fault::kTrailingBytes;
  CotpConnection out;
  if (!GetU8(&header, &out.code) || !GetU16(&header, &out.dst_ref) ||
      !GetU16(&header, &out.src_ref) || !GetU8(&header, &out.class_option)) {
    return Fault::kCotpLength;
  }
  out.code &= 0xF0;
  if (out.code != kCotpCr && out.code != kCotpCc) return Fault::kCotpCode;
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
        if (n < kCotpTpduSizeMin || n > kCotpTpduSizeMax) return Fault::kCotpTpduSize;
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
        break;  // other class 0 parameters (e.g. checksum, version) carry nothing we use
    }
  }
  *c = out;
  return Fault::kNone;
}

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
  if (!GetU8(&header, &number) || !header.empty()) return Fault::kCotpLength;
  *eot = (number & kCotpEot) != 0;
  *payload = rest;
  return Fault::kNone;
}

void AppendDataFrame(std::string_view pdu, bool eot, std::string* out) {
  // Built in place: this is on the path of every request and answer, and a caller that keeps
  // *out allocates nothing once it has grown.
  out->reserve(out->size() + kTpktHeaderSize + kCotpDtSize + pdu.size());
  PutU8(out, kTpktVersion);
  PutU8(out, 0);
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

Fault AppendDataSegment(std::string_view tpdu, size_t max_pdu, std::string* joined,
                        bool* complete) {
  std::string_view payload;
  bool eot = false;
  Fault f = ParseDataTpdu(tpdu, &payload, &eot);
  if (f != Fault::kNone) return f;
  if (joined->size() + payload.size() > max_pdu) return Fault::kSegmentTooLarge;
  joined->append(payload);
  *complete = eot;
  return Fault::kNone;
}

std::string BuildCotpDisconnect(const CotpDisconnect& d) {
  std::string tpdu;
  PutU8(&tpdu, kCotpDisconnectSize - 1);
  PutU8(&tpdu, kCotpDr);
  PutU16(&tpdu, d.dst_ref);
  PutU16(&tpdu, d.src_ref);
  PutU8(&tpdu, d.reason);
  return tpdu;
}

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

}  // namespace drovik
