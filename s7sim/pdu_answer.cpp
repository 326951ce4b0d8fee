#include "s7sim/pdu_answer.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "s7/src/codec/clock.h"
#include "s7/src/codec/coding.h"
#include "s7/src/codec/read_var.h"
#include "s7/src/codec/s7_pdu.h"
#include "s7/src/codec/setup.h"
#include "s7/src/codec/system_status.h"
#include "s7sim/numbers.h"

namespace s7sim {
namespace {

using namespace drovik;

// Request transport sizes the codec has no names for.
constexpr uint8_t kTsChar = 0x03;
constexpr uint8_t kTsInt = 0x05;
constexpr uint8_t kTsDInt = 0x07;

// The smallest PDU granted, so that one read item of a few bytes always fits.
constexpr uint16_t kMinPduLength = 64;

// Userdata error code of a request other than the clock read ("function not supported"), and of
// a clock that cannot be read ("invalid date/time").
constexpr uint16_t kUserDataNotSupported = 0x8104;
constexpr uint16_t kUserDataClockError = 0xDC01;

std::string ErrorAck(uint16_t pdu_ref, uint8_t error_class, uint8_t error_code) {
  return BuildS7Pdu(kRosctrAck, pdu_ref, "", "", error_class, error_code);
}

std::string NotSupported(uint16_t pdu_ref) { return ErrorAck(pdu_ref, kErrClassApplication, 0x04); }

std::string FrameError(uint16_t pdu_ref) { return ErrorAck(pdu_ref, kErrClassSupplies, 0x00); }

std::string AnswerSetup(const TSimConfig& config, TSessionState* state, const S7Pdu& request) {
  SetupParams wish;
  if (GetSetupParam(request.param, &wish) != Fault::kNone || !request.data.empty()) {
    return FrameError(request.header.pdu_ref);
  }
  SetupParams granted = wish;
  auto grant_jobs = [&config](uint16_t wished) {
    return static_cast<uint16_t>(std::clamp<int>(wished, 1, config.ParallelJobs));
  };
  granted.max_amq_calling = grant_jobs(wish.max_amq_calling);
  granted.max_amq_called = grant_jobs(wish.max_amq_called);
  uint16_t largest = static_cast<uint16_t>(std::max<int>(config.PduLength, kMinPduLength));
  granted.pdu_length = std::max(std::min(wish.pdu_length, largest), kMinPduLength);
  if (config.Faults.GrantPdu > 0)
    granted.pdu_length = static_cast<uint16_t>(config.Faults.GrantPdu);
  state->SetupDone = true;
  state->PduLength = granted.pdu_length;
  state->ParallelJobs = granted.max_amq_calling;
  std::string param;
  PutSetupParam(&param, granted);
  return BuildS7Pdu(kRosctrAckData, request.header.pdu_ref, param, "");
}

// Bytes per element of a request transport size; 0 for sizes this controller does not serve.
uint32_t ElementSize(uint8_t transport_size) {
  switch (transport_size) {
    case kTsByte:
    case kTsChar:
      return 1;
    case kTsWord:
    case kTsInt:
      return 2;
    case kTsDWord:
    case kTsDInt:
    case kTsReal:
      return 4;
    default:
      return 0;
  }
}

uint8_t DataTransportSize(uint8_t transport_size) {
  switch (transport_size) {
    case kTsChar:
      return kDataTsOctet;
    case kTsInt:
    case kTsDInt:
      return kDataTsInteger;
    case kTsReal:
      return kDataTsReal;
    default:
      return kDataTsByte;
  }
}

bool IsKnownArea(uint8_t area) {
  return (area >= kAreaInputs && area <= kAreaDataBlock) || IsCounterOrTimerArea(area);
}

// One answered item: its return code, and on success the data transport size and the bytes.
struct TItemAnswer {
  uint8_t ReturnCode = kItemSuccess;
  uint8_t TransportSize = kDataTsByte;
  std::string Data;
  bool IsBit = false;
};

TItemAnswer Fail(uint8_t return_code) {
  TItemAnswer answer;
  answer.ReturnCode = return_code;
  return answer;
}

// Counters and timers: `count` 2-byte words from the one numbered in the address field, as octet
// string data. A counter or timer read must say so in its transport size. A number past the last
// one is an address outside the area, answered as a read past the end of the flags is (0x05);
// 0x0A stays for an object that does not exist at all, such as a data block.
TItemAnswer ReadCountersOrTimers(const TSimConfig& config, const ReadItem& item) {
  if (item.transport_size != CounterTimerTransportSize(item.area)) {
    return Fail(kItemTypeNotSupported);
  }
  const TArea area = static_cast<TArea>(item.area);
  if (uint8_t forced = ForcedItemReturnCode(config.Faults, area, 0, item.address, item.count)) {
    return Fail(forced);
  }
  const std::vector<uint8_t>& words = *config.Memory.Find(area, 0);
  const size_t begin = size_t{item.address} * kCounterTimerSize;
  const size_t length = size_t{item.count} * kCounterTimerSize;
  if (length == 0 || begin + length > words.size()) return Fail(kItemAddressOutOfRange);
  TItemAnswer answer;
  answer.TransportSize = kDataTsOctet;
  answer.Data.assign(words.begin() + begin, words.begin() + begin + length);
  return answer;
}

TItemAnswer ReadItemFromMemory(const TSimConfig& config, std::string_view item_bytes) {
  ReadItem item;
  if (GetReadItem(&item_bytes, &item) != Fault::kNone) return Fail(kItemAddressOutOfRange);
  if (!IsKnownArea(item.area)) return Fail(kItemObjectMissing);
  if (IsCounterOrTimerArea(item.area)) return ReadCountersOrTimers(config, item);
  TArea area = static_cast<TArea>(item.area);
  int db = area == TArea::DataBlock ? item.db_number : 0;
  uint32_t start = item.address >> 3;
  bool is_bit = item.transport_size == kTsBit;
  uint32_t element_size = is_bit ? 1 : ElementSize(item.transport_size);
  if (element_size == 0) return Fail(kItemTypeNotSupported);
  uint32_t length = is_bit ? 1 : element_size * item.count;
  if (uint8_t forced = ForcedItemReturnCode(config.Faults, area, db, start, length)) {
    return Fail(forced);
  }
  const std::vector<uint8_t>* bytes = config.Memory.Find(area, db);
  if (bytes == nullptr) return Fail(kItemObjectMissing);
  bool bad_bit = is_bit ? item.count != 1 : (item.address & 7) != 0;
  if (bad_bit || length == 0 || start + length > bytes->size()) {
    return Fail(kItemAddressOutOfRange);
  }
  TItemAnswer answer;
  answer.IsBit = is_bit;
  if (is_bit) {
    answer.TransportSize = kDataTsBit;
    answer.Data.push_back(static_cast<char>(((*bytes)[start] >> (item.address & 7)) & 1));
  } else {
    answer.TransportSize = DataTransportSize(item.transport_size);
    answer.Data.assign(bytes->begin() + start, bytes->begin() + start + length);
  }
  return answer;
}

// The answer to item i of a read of `count` items whose parameter is `param`.
TItemAnswer AnswerItem(const TSimConfig& config, std::string_view param, size_t i, size_t count) {
  if (count > 1 && i % 2 == 1 && config.Faults.AlternateItemRc != 0) {
    return Fail(config.Faults.AlternateItemRc);
  }
  return ReadItemFromMemory(config,
                            param.substr(kReadParamHeaderSize + i * kReadItemSize, kReadItemSize));
}

// A bit item carries its length in bits (1) although one byte follows, which the codec's item
// writer, counting whole bytes, cannot express.
void PutAnswerItem(std::string* dst, const TItemAnswer& answer, bool last) {
  if (answer.ReturnCode == kItemSuccess && answer.IsBit) {
    PutU8(dst, kItemSuccess);
    PutU8(dst, kDataTsBit);
    PutU16(dst, 1);
    dst->append(answer.Data);
    if (!last) PutU8(dst, 0);
    return;
  }
  PutItemData(dst, ItemData{answer.ReturnCode, answer.TransportSize, answer.Data}, last);
}

// Writes the items of a reply misanswered as the multi_item_reply fault says (see faults.h);
// the faults that change the items themselves are applied here, the others by the caller.
void PutSpoiltItems(TMultiItemReply spoil, std::vector<TItemAnswer> answers, std::string* data) {
  auto first_read = std::find_if(answers.begin(), answers.end(), [](const TItemAnswer& a) {
    return a.ReturnCode == kItemSuccess && !a.IsBit;
  });
  if (first_read != answers.end() && spoil == TMultiItemReply::Longer) first_read->Data += '\x00';
  if (first_read != answers.end() && spoil == TMultiItemReply::Shorter) first_read->Data.pop_back();
  int failed = 0;
  for (size_t i = 0; i < answers.size(); ++i) {
    TItemAnswer& answer = answers[i];
    const bool last = i + 1 == answers.size();
    if (answer.ReturnCode != kItemSuccess && spoil == TMultiItemReply::FailedWithSize) {
      PutU8(data, answer.ReturnCode);
      PutU8(data, failed++ % 2 == 0 ? kDataTsByte : kDataTsOctet);
      PutU16(data, 0);
      continue;
    }
    if (answer.ReturnCode == kItemSuccess && !answer.IsBit &&
        spoil == TMultiItemReply::TransportSize) {
      answer.TransportSize = kDataTsReal;
    }
    // Written as the last item, an odd one gets no fill byte.
    PutAnswerItem(data, answer, last || spoil == TMultiItemReply::NoFill);
  }
}

std::string AnswerReadVar(const TSimConfig& config, const TSessionState& state,
                          const S7Pdu& request) {
  uint16_t ref = request.header.pdu_ref;
  if (config.Faults.AccessDenied) return NotSupported(ref);
  std::string_view param = request.param;
  size_t max_items = (state.PduLength - kS7HeaderSizeLong) / kReadItemSize;
  size_t count = param.size() >= 2 ? static_cast<uint8_t>(param[1]) : 0;
  if (count == 0 || count > max_items || !request.data.empty() ||
      param.size() != kReadParamHeaderSize + count * kReadItemSize) {
    return FrameError(ref);
  }
  if (config.Faults.MaxItems > 0 && count > static_cast<size_t>(config.Faults.MaxItems)) {
    return FrameError(ref);
  }
  std::string data;
  const TMultiItemReply spoil = count > 1 ? config.Faults.MultiItemReply : TMultiItemReply::Correct;
  if (spoil == TMultiItemReply::Correct) {
    for (size_t i = 0; i < count; ++i) {
      PutAnswerItem(&data, AnswerItem(config, param, i, count), i + 1 == count);
    }
  } else {
    std::vector<TItemAnswer> answers;
    for (size_t i = 0; i < count; ++i) answers.push_back(AnswerItem(config, param, i, count));
    PutSpoiltItems(spoil, std::move(answers), &data);
  }
  std::string answer_param{static_cast<char>(kFuncReadVar), static_cast<char>(count)};
  if (kS7HeaderSizeLong + answer_param.size() + data.size() > state.PduLength) {
    return FrameError(ref);
  }
  if (spoil == TMultiItemReply::CountPlus) answer_param[1] = static_cast<char>(count + 1);
  if (spoil == TMultiItemReply::CountMinus) answer_param[1] = static_cast<char>(count - 1);
  if (spoil == TMultiItemReply::Trailing) data.append(2, '\x00');
  if (spoil == TMultiItemReply::OverPdu) {
    data.resize(state.PduLength + 1 - kS7HeaderSizeLong - answer_param.size(), '\x00');
  }
  if (spoil == TMultiItemReply::OtherRef) ++ref;
  return BuildS7Pdu(kRosctrAckData, ref, answer_param, data);
}

std::string ClockData(const TClockSetting& setting) {
  PlcClock clock;
  if (setting.Mode == TClockMode::Invalid) {
    clock = PlcClock{2022, 13, 32, 25, 61, 61, 0, 1};
  } else {
    const TDateTime& at = setting.At;
    clock = PlcClock{at.Year,   at.Month,  at.Day,         at.Hour,
                     at.Minute, at.Second, at.Millisecond, Weekday(at.Year, at.Month, at.Day)};
  }
  std::string data;
  PutU8(&data, kItemSuccess);
  PutU8(&data, kDataTsOctet);
  PutU16(&data, kClockBcdSize);
  PutClockBcd(&data, clock);
  return data;
}

std::string AnswerUserData(const TSimConfig& config, TSessionState* state, const S7Pdu& request) {
  UserDataParam wish;
  if (GetUserDataParam(request.param, &wish) != Fault::kNone)
    return FrameError(request.header.pdu_ref);
  ListRequest list;
  if (GetListRequest(wish, request.data, &list) == Fault::kNone) {
    return AnswerListRequest(config, &state->Lists, request.header.pdu_ref, list, state->PduLength);
  }
  UserDataParam answer = wish;
  answer.method = kUserDataResponse;
  answer.type = kUserDataTypeResponse;
  answer.has_response_part = true;
  answer.data_unit_ref = 0;
  answer.last_data_unit = 0;
  answer.error = 0;
  bool is_clock_read = wish.method == kUserDataRequest && wish.type == kUserDataTypeRequest &&
                       wish.group == kGroupTime && wish.subfunction == kSubReadClock;
  std::string data;
  if (!is_clock_read) {
    answer.error = kUserDataNotSupported;
  } else if (config.Clock.Mode == TClockMode::Error) {
    answer.error = kUserDataClockError;
  } else {
    data = ClockData(config.Clock);
  }
  if (answer.error != 0) {
    PutU8(&data, kItemObjectMissing);
    PutU8(&data, kDataTsNull);
    PutU16(&data, 0);
  }
  std::string param;
  PutUserDataParam(&param, answer);
  return BuildS7Pdu(kRosctrUserData, request.header.pdu_ref, param, data);
}

}  // namespace

bool IsMultiItemRead(std::string_view pdu) {
  S7Pdu request;
  return ParseS7Pdu(pdu, &request) == Fault::kNone && request.header.rosctr == kRosctrJob &&
         request.param.size() >= kReadParamHeaderSize &&
         static_cast<uint8_t>(request.param[0]) == kFuncReadVar &&
         static_cast<uint8_t>(request.param[1]) > 1;
}

std::optional<std::string> AnswerPdu(const TSimConfig& config, TSessionState* state,
                                     std::string_view pdu) {
  S7Pdu request;
  if (ParseS7Pdu(pdu, &request) != Fault::kNone) return std::nullopt;
  uint16_t ref = request.header.pdu_ref;
  size_t limit = state->SetupDone ? state->PduLength : static_cast<size_t>(config.PduLength);
  if (request.header.rosctr == kRosctrUserData) {
    if (!state->SetupDone) return NotSupported(ref);
    if (pdu.size() > limit) return FrameError(ref);
    return AnswerUserData(config, state, request);
  }
  if (request.header.rosctr != kRosctrJob) return std::nullopt;
  if (pdu.size() > limit) return FrameError(ref);
  uint8_t function = request.param.empty() ? 0 : static_cast<uint8_t>(request.param[0]);
  if (function == kFuncSetupCommunication) return AnswerSetup(config, state, request);
  if (!state->SetupDone) return NotSupported(ref);
  if (function == kFuncReadVar) return AnswerReadVar(config, *state, request);
  return NotSupported(ref);
}

}  // namespace s7sim
