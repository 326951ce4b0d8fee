// Arbitrary bytes through every parser the client applies to what a controller sends: TPKT, COTP
// CC/DT/DR, the S7 PDU, and the setup, read var, read clock and system status list responses.
// Each parser must fail with a fault or give a result inside the bytes it was given; a result that
// parses must also survive being built again and parsed again unchanged.
//
// Input: a 5-byte head, then the bytes under test.
//   byte 0     which parser (see TParser)
//   bytes 1-2  the expected PDU reference, or the length limit of the TPKT and DT parsers
//   byte 3     the expected item count of a read (1 + byte % 32), the response kind of a stream
//   byte 4     the expected size of each read item (0..127), or 0x80 and above: the size it has;
//              for a list piece, the buffer the list is read into (byte * 4 bytes)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "drovik.h"
#include "fuzz_check.h"
#include "s7/src/client/errors.h"
#include "s7/src/client/list_join.h"
#include "s7/src/client/response_check.h"
#include "s7/src/codec/clock.h"
#include "s7/src/codec/coding.h"
#include "s7/src/codec/iso_transport.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/setup.h"
#include "s7/src/codec/system_status.h"

namespace drovik {
namespace {

using fuzz::Within;

enum TParser : uint8_t {
  kTpktHeader,
  kSplitTpkt,
  kCotpConnection,
  kDataTpdu,
  kDataSegment,
  kCotpDisconnect,
  kS7Pdu,
  kSetupResponse,
  kReadResponse,
  kClockResponse,
  kUserDataParam,
  kFrameStream,   // frames one after the other, handled as the client receives them
  kListResponse,  // a piece of a system status list answer, and its join
  kParserCount,
};

constexpr size_t kHeadSize = 5;
constexpr size_t kMaxItems = 32;

struct THead {
  TParser parser;
  uint16_t value16;
  uint8_t count;
  uint8_t size;
};

// The result code of a client-side parser: 0, a protocol error with the failed check named, or
// another code that has a text for the person at the monitor.
void CheckCode(int rc, Fault why) {
  if (rc == 0) return;
  if (rc == kErrProtocol) FUZZ_CHECK(why != Fault::kNone);
  std::string text;
  FUZZ_CHECK(ErrorText(rc, &text));
}

// A copy of bytes held in an allocation of exactly their size, so that the address sanitizer
// sees any read past them (a std::string keeps spare capacity behind its bytes).
std::vector<char> ExactCopy(std::string_view bytes) { return {bytes.begin(), bytes.end()}; }

std::string_view ViewOf(const std::vector<char>& bytes) { return {bytes.data(), bytes.size()}; }

void CheckSetupResponse(std::string_view pdu, uint16_t ref) {
  SetupParams granted;
  Fault why = Fault::kNone;
  const int rc = ParseSetupResponse(pdu, ref, &granted, &why);
  CheckCode(rc, why);
  if (rc != 0) return;
  // Only the redundancy id and the reserved byte of the parameter may differ from what we build.
  std::string param;
  PutSetupParam(&param, granted);
  std::string canonical = BuildS7Pdu(kRosctrAckData, ref, param, {});
  std::string seen(pdu);
  FUZZ_CHECK(seen.size() == canonical.size());
  seen[2] = seen[3] = canonical[2] = canonical[3] = 0;
  seen[kS7HeaderSizeLong + 1] = canonical[kS7HeaderSizeLong + 1] = 0;
  FUZZ_CHECK(seen == canonical);
}

void CheckReadResponse(std::string_view pdu, uint16_t ref, size_t item_count, uint8_t size_choice) {
  std::vector<ItemData> items;
  Fault why = Fault::kNone;
  const int rc = ParseReadResponse(pdu, ref, item_count, &items, &why);
  CheckCode(rc, why);
  if (rc != 0) return;
  FUZZ_CHECK(items.size() == item_count);
  const char* previous_end = pdu.data();
  for (const ItemData& item : items) {
    FUZZ_CHECK(Within(item.data, pdu));
    // Items follow each other in the data part and never overlap.
    if (!item.data.empty()) {
      FUZZ_CHECK(item.data.data() >= previous_end);
      previous_end = item.data.data() + item.data.size();
    }
    if (item.return_code != kItemSuccess) FUZZ_CHECK(item.data.empty());

    const size_t size = size_choice >= 0x80 ? item.data.size() : size_choice;
    std::string_view bytes;
    why = Fault::kNone;
    const int take = TakeReadBytes(item, size, &bytes, &why);
    CheckCode(take, why);
    if (take == 0) {
      FUZZ_CHECK(item.return_code == kItemSuccess);
      FUZZ_CHECK(bytes.size() == size);
      FUZZ_CHECK(bytes.data() == item.data.data());
    }
    // The multi-item read judges the same item as the single read: a failure is the item's
    // result (its return code decides, whatever its size), never the job's.
    std::string_view judged;
    int item_result = -1;
    why = Fault::kNone;
    const int judge = JudgeReadItem(item, size, &judged, &item_result, &why);
    CheckCode(judge, why);
    if (item.return_code == kItemSuccess) {
      FUZZ_CHECK((judge == 0) == (take == 0));
      if (judge == 0) FUZZ_CHECK(item_result == 0 && judged.data() == bytes.data());
    } else {
      FUZZ_CHECK(judge == 0 && item_result == ItemErrorCode(item.return_code) &&
                 item_result == take);
    }
  }

  // What parsed must parse the same once built again.
  std::string param;
  PutU8(&param, kFuncReadVar);
  PutU8(&param, static_cast<uint8_t>(items.size()));
  std::string data;
  for (size_t i = 0; i < items.size(); ++i) PutItemData(&data, items[i], i + 1 == items.size());
  const std::vector<char> again = ExactCopy(BuildS7Pdu(kRosctrAckData, ref, param, data));
  std::vector<ItemData> reparsed;
  FUZZ_CHECK(ParseReadResponse(ViewOf(again), ref, item_count, &reparsed) == 0);
  for (size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(reparsed[i].return_code == items[i].return_code);
    FUZZ_CHECK(reparsed[i].data == items[i].data);
    if (items[i].return_code == kItemSuccess) {
      FUZZ_CHECK(reparsed[i].transport_size == items[i].transport_size);
    }
  }
}

void CheckClockResponse(std::string_view pdu, uint16_t ref) {
  PlcClock clock;
  Fault why = Fault::kNone;
  const int rc = ParseReadClockResponse(pdu, ref, &clock, &why);
  CheckCode(rc, why);
  if (rc != 0) return;
  FUZZ_CHECK(clock.year >= 1990 && clock.year <= 2089);
  for (int field : {clock.month, clock.day, clock.hour, clock.minute, clock.second}) {
    FUZZ_CHECK(field >= 0 && field <= 99);
  }
  FUZZ_CHECK(clock.millisecond >= 0 && clock.millisecond <= 999);
  FUZZ_CHECK(clock.weekday >= 0 && clock.weekday <= 15);
  // The clock is the last 10 bytes; bytes 0 (reserved) and 1 (century) are not read.
  FUZZ_CHECK(pdu.size() >= kClockBcdSize);
  std::string bcd;
  PutClockBcd(&bcd, clock);
  FUZZ_CHECK(pdu.substr(pdu.size() - kClockBcdSize + 2) == std::string_view(bcd).substr(2));
}

void CheckTpktHeader(std::string_view bytes, size_t max_length) {
  size_t length = 0;
  if (ParseTpktHeader(bytes, max_length, &length) != Fault::kNone) return;
  FUZZ_CHECK(bytes.size() >= kTpktHeaderSize);
  FUZZ_CHECK(length >= kTpktHeaderSize + kCotpDtSize && length <= max_length);
}

void CheckSplitTpkt(std::string_view frame) {
  std::string_view tpdu;
  if (SplitTpkt(frame, &tpdu) != Fault::kNone) return;
  FUZZ_CHECK(tpdu.data() == frame.data() + kTpktHeaderSize);
  FUZZ_CHECK(tpdu.size() + kTpktHeaderSize == frame.size());
  // Byte 1 is reserved and not checked; everything else must be what we would send.
  std::string wrapped = WrapTpkt(tpdu);
  std::string seen(frame);
  wrapped[1] = seen[1] = 0;
  FUZZ_CHECK(wrapped == seen);
}

void CheckCotpConnection(std::string_view tpdu) {
  uint8_t code = 0;
  if (PeekCotpCode(tpdu, &code) == Fault::kNone) FUZZ_CHECK(tpdu.size() >= 2);
  CotpConnection c;
  if (ParseCotpConnection(tpdu, &c) != Fault::kNone) return;
  FUZZ_CHECK(c.code == code);
  FUZZ_CHECK(c.code == kCotpCr || c.code == kCotpCc);
  if (c.tpdu_size) {
    FUZZ_CHECK(*c.tpdu_size >= kCotpTpduSizeMin && *c.tpdu_size <= kCotpTpduSizeMax);
  }
  const std::vector<char> again = ExactCopy(BuildCotpConnection(c));
  CotpConnection r;
  FUZZ_CHECK(ParseCotpConnection(ViewOf(again), &r) == Fault::kNone);
  FUZZ_CHECK(r.code == c.code && r.dst_ref == c.dst_ref && r.src_ref == c.src_ref &&
             r.class_option == c.class_option && r.tpdu_size == c.tpdu_size &&
             r.calling_tsap == c.calling_tsap && r.called_tsap == c.called_tsap);
}

void CheckDataTpdu(std::string_view tpdu) {
  std::string_view payload;
  bool eot = false;
  if (ParseDataTpdu(tpdu, &payload, &eot) != Fault::kNone) return;
  FUZZ_CHECK(Within(payload, tpdu));
  FUZZ_CHECK(payload.size() + kCotpDtSize == tpdu.size());
  const std::vector<char> again = ExactCopy(BuildDataTpdu(payload, eot));
  std::string_view payload_again;
  bool eot_again = !eot;
  FUZZ_CHECK(ParseDataTpdu(ViewOf(again), &payload_again, &eot_again) == Fault::kNone);
  FUZZ_CHECK(payload_again == payload && eot_again == eot);
}

void CheckDataSegment(std::string_view tpdu, size_t max_pdu, size_t already) {
  std::string joined(already, '\x5A');
  bool complete = false;
  if (AppendDataSegment(tpdu, max_pdu, &joined, &complete) != Fault::kNone) return;
  FUZZ_CHECK(joined.size() <= max_pdu);
  FUZZ_CHECK(joined.size() + kCotpDtSize == already + tpdu.size());
}

void CheckCotpDisconnect(std::string_view tpdu) {
  CotpDisconnect d;
  if (ParseCotpDisconnect(tpdu, &d) != Fault::kNone) return;
  FUZZ_CHECK(tpdu.size() >= kCotpDisconnectSize);
  const std::vector<char> again = ExactCopy(BuildCotpDisconnect(d));
  CotpDisconnect r;
  FUZZ_CHECK(ParseCotpDisconnect(ViewOf(again), &r) == Fault::kNone);
  FUZZ_CHECK(r.dst_ref == d.dst_ref && r.src_ref == d.src_ref && r.reason == d.reason);
}

void CheckS7Pdu(std::string_view pdu) {
  S7Pdu s7;
  if (ParseS7Pdu(pdu, &s7) != Fault::kNone) return;
  const size_t header_size = S7HeaderSize(s7.header.rosctr);
  FUZZ_CHECK(header_size != 0);
  FUZZ_CHECK(s7.param.size() == s7.header.param_length);
  FUZZ_CHECK(s7.data.size() == s7.header.data_length);
  FUZZ_CHECK(s7.param.data() == pdu.data() + header_size);
  FUZZ_CHECK(s7.data.data() == s7.param.data() + s7.param.size());
  FUZZ_CHECK(header_size + s7.param.size() + s7.data.size() == pdu.size());
}

void CheckUserDataParam(std::string_view param) {
  UserDataParam p;
  if (GetUserDataParam(param, &p) != Fault::kNone) return;
  std::string again;
  PutUserDataParam(&again, p);
  FUZZ_CHECK(again == param);
}

// A piece of a list answer, parsed and joined as the first piece of list 0x0424 index 0 into a
// buffer of `capacity` bytes: it must parse back from what is built of it, and the join must end
// with a code that has a text or keep what it joined within the buffer and the cap.
void CheckListResponse(std::string_view pdu, uint16_t ref, size_t capacity) {
  ListPiece piece;
  Fault why = Fault::kNone;
  int rc = ParseListResponse(pdu, ref, &piece, &why);
  CheckCode(rc, why);
  if (rc != 0) return;
  FUZZ_CHECK(piece.bytes.empty() || Within(piece.bytes, pdu));
  ListPiece again;
  S7Pdu s7;
  const std::string built = BuildListAnswer(ref, piece);
  FUZZ_CHECK(ParseS7Pdu(built, &s7) == Fault::kNone);
  FUZZ_CHECK(ParseListAnswer(s7.param, s7.data, &again) == Fault::kNone);
  FUZZ_CHECK(again.sequence == piece.sequence && again.data_unit_ref == piece.data_unit_ref);
  FUZZ_CHECK(again.last == piece.last && again.error == piece.error);
  FUZZ_CHECK(piece.error != 0 || piece.return_code != kItemSuccess || again.bytes == piece.bytes);
  ListJoin join;
  join.Start(0x0424, 0, capacity);
  bool more = false;
  rc = join.Take(piece, &more);
  CheckCode(rc, join.fault());
  FUZZ_CHECK(join.block().size() <= DROVIK_MAX_LIST_BYTES);
  if (rc == 0 && !more) FUZZ_CHECK(join.block().size() <= capacity);
}

// The client's receive loop: read the TPKT header, then the length it announces (never more than
// the limit), then join DT segments until one carries EOT. A CC or DR on the way is parsed too.
// The joined PDU is then parsed as the response the head names.
void CheckFrameStream(std::string_view stream, const THead& head) {
  const size_t max_pdu = 240 + head.value16 % 721;  // the PDU sizes controllers grant
  const size_t max_frame = max_pdu + kTpktHeaderSize + kCotpDtSize;
  std::string joined;
  bool complete = false;
  while (!complete) {
    size_t length = 0;
    if (ParseTpktHeader(stream.substr(0, kTpktHeaderSize), max_frame, &length) != Fault::kNone) {
      return;
    }
    if (length > stream.size()) return;  // the peer stops sending: a timeout
    const std::vector<char> frame = ExactCopy(stream.substr(0, length));
    stream.remove_prefix(length);
    std::string_view tpdu;
    uint8_t code = 0;
    if (SplitTpkt(ViewOf(frame), &tpdu) != Fault::kNone) return;
    if (PeekCotpCode(tpdu, &code) != Fault::kNone) return;
    if (code == kCotpDr) return CheckCotpDisconnect(tpdu);
    if (code == kCotpCc) return CheckCotpConnection(tpdu);
    if (AppendDataSegment(tpdu, max_pdu, &joined, &complete) != Fault::kNone) return;
    FUZZ_CHECK(joined.size() <= max_pdu);
  }
  const std::vector<char> pdu = ExactCopy(joined);
  // The reference is the one the PDU carries, as it is for a controller that answers properly.
  const uint16_t ref =
      pdu.size() >= 6
          ? static_cast<uint16_t>(static_cast<uint8_t>(pdu[4]) << 8 | static_cast<uint8_t>(pdu[5]))
          : 0;
  switch (head.count % 3) {
    case 0:
      return CheckSetupResponse(ViewOf(pdu), ref);
    case 1:
      return CheckReadResponse(ViewOf(pdu), ref, 1 + head.count / 3 % kMaxItems, head.size);
    default:
      return CheckClockResponse(ViewOf(pdu), ref);
  }
}

}  // namespace
}  // namespace drovik

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace drovik;
  if (size < kHeadSize) return 0;
  THead head;
  head.parser = static_cast<TParser>(data[0] % kParserCount);
  head.value16 = static_cast<uint16_t>(data[1] << 8 | data[2]);
  head.count = data[3];
  head.size = data[4];
  // libFuzzer hands over the input in an allocation of exactly its size, so the view ends where
  // the address sanitizer starts watching.
  const std::string_view body(reinterpret_cast<const char*>(data) + kHeadSize, size - kHeadSize);

  switch (head.parser) {
    case kTpktHeader:
      CheckTpktHeader(body, head.value16);
      break;
    case kSplitTpkt:
      CheckSplitTpkt(body);
      break;
    case kCotpConnection:
      CheckCotpConnection(body);
      break;
    case kDataTpdu:
      CheckDataTpdu(body);
      break;
    case kDataSegment:
      CheckDataSegment(body, head.value16, head.count);
      break;
    case kCotpDisconnect:
      CheckCotpDisconnect(body);
      break;
    case kS7Pdu:
      CheckS7Pdu(body);
      break;
    case kSetupResponse:
      CheckSetupResponse(body, head.value16);
      break;
    case kReadResponse:
      CheckReadResponse(body, head.value16, 1 + head.count % kMaxItems, head.size);
      break;
    case kClockResponse:
      CheckClockResponse(body, head.value16);
      break;
    case kUserDataParam:
      CheckUserDataParam(body);
      break;
    case kListResponse:
      CheckListResponse(body, head.value16, size_t{head.size} * 4);
      break;
    case kFrameStream:
    case kParserCount:
      CheckFrameStream(body, head);
      break;
  }
  return 0;
}
