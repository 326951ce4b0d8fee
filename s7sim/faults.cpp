#include "s7sim/faults.h"

#include <utility>

#include "s7sim/numbers.h"

namespace s7sim {
namespace {

constexpr int64_t kMaxCount = 1000000;

// The one argument of a fault as a number from `min` to `max`; false with `usage` as the error
// otherwise.
bool ParseOneNumber(const std::vector<std::string>& args, int64_t min, int64_t max,
                    const std::string& usage, int64_t* value, std::string* error) {
  if (args.size() == 1 && ParseNumber(args[0], min, max, value)) return true;
  *error = usage;
  return false;
}

bool ParseCount(const std::vector<std::string>& args, int64_t min, int* out, std::string* error) {
  int64_t value = 0;
  if (!ParseOneNumber(args, min, kMaxCount, "expects one number from " + std::to_string(min),
                      &value, error)) {
    return false;
  }
  *out = static_cast<int>(value);
  return true;
}

bool ParseItemFault(const std::vector<std::string>& args, TSimFaults* faults, std::string* error) {
  *error = "expects AREA [DB] BYTE RC, e.g. \"M 20 0x03\" or \"DB 5 0 0x05\"";
  if (args.size() < 3) return false;
  std::optional<TArea> area = AreaFromName(args[0]);
  if (!area) return false;
  size_t next = 1;
  TItemFault fault;
  fault.Area = *area;
  int64_t value = 0;
  if (*area == TArea::DataBlock) {
    if (args.size() != 4 || !ParseNumber(args[1], 1, 65535, &value)) return false;
    fault.Db = static_cast<int>(value);
    next = 2;
  } else if (args.size() != 3) {
    return false;
  }
  if (!ParseNumber(args[next], 0, 0xFFFF, &value)) return false;
  fault.Byte = static_cast<uint32_t>(value);
  if (!ParseNumber(args[next + 1], 0, 0xFF, &value)) return false;
  fault.ReturnCode = static_cast<uint8_t>(value);
  faults->ItemReturnCodes.push_back(fault);
  return true;
}

bool ParseStall(const std::vector<std::string>& args, TSimFaults* faults, std::string* error) {
  int64_t job = 0, ms = 0;
  if (args.size() != 2 || !ParseNumber(args[0], 1, kMaxCount, &job) ||
      !ParseNumber(args[1], 0, kMaxCount, &ms)) {
    *error = "expects JOB MS, e.g. \"2 2500\"";
    return false;
  }
  faults->StallInReply = static_cast<int>(job);
  faults->StallMs = static_cast<int>(ms);
  return true;
}

bool ParseMultiItemReply(const std::vector<std::string>& args, TSimFaults* faults,
                         std::string* error) {
  static const std::pair<const char*, TMultiItemReply> kKinds[] = {
      {"count_plus", TMultiItemReply::CountPlus},
      {"count_minus", TMultiItemReply::CountMinus},
      {"longer", TMultiItemReply::Longer},
      {"shorter", TMultiItemReply::Shorter},
      {"no_fill", TMultiItemReply::NoFill},
      {"transport_size", TMultiItemReply::TransportSize},
      {"failed_with_size", TMultiItemReply::FailedWithSize},
      {"over_pdu", TMultiItemReply::OverPdu},
      {"other_ref", TMultiItemReply::OtherRef},
      {"trailing", TMultiItemReply::Trailing},
      {"close", TMultiItemReply::Close},
      {"silence", TMultiItemReply::Silence},
  };
  for (const auto& [name, kind] : kKinds) {
    if (args.size() == 1 && args[0] == name) {
      faults->MultiItemReply = kind;
      return true;
    }
  }
  *error =
      "expects one of count_plus, count_minus, longer, shorter, no_fill, transport_size, "
      "failed_with_size, over_pdu, other_ref, trailing, close, silence";
  return false;
}

bool ParseTpduLimit(const std::vector<std::string>& args, TSimFaults* faults, std::string* error) {
  const std::string usage = "expects 128, 256, 512, 1024, 2048, 4096 or 8192";
  int64_t value = 0;
  if (!ParseOneNumber(args, 128, 8192, usage, &value, error)) return false;
  if ((value & (value - 1)) != 0) {
    *error = usage;
    return false;
  }
  faults->TpduLimit = static_cast<int>(value);
  return true;
}

bool ParseTpduCode(const std::vector<std::string>& args, TSimFaults* faults, std::string* error) {
  int64_t value = 0;
  if (!ParseOneNumber(args, 0, 0xFF, "expects a TPDU size code 0x00..0xFF", &value, error)) {
    return false;
  }
  faults->TpduCode = static_cast<int>(value);
  return true;
}

bool ParseAlternateItemRc(const std::vector<std::string>& args, TSimFaults* faults,
                          std::string* error) {
  int64_t value = 0;
  if (!ParseOneNumber(args, 1, 0xFE, "expects an item return code 0x01..0xFE, e.g. 0x05", &value,
                      error)) {
    return false;
  }
  faults->AlternateItemRc = static_cast<uint8_t>(value);
  return true;
}

// A list ID 0..0xFFFF, added to *ids.
bool ParseListId(const std::vector<std::string>& args, std::vector<uint16_t>* ids,
                 std::string* error) {
  int64_t value = 0;
  if (!ParseOneNumber(args, 0, 0xFFFF, "expects a list ID 0x0000..0xFFFF, e.g. 0x0074", &value,
                      error)) {
    return false;
  }
  ids->push_back(static_cast<uint16_t>(value));
  return true;
}

bool TakesNoArguments(const std::vector<std::string>& args, std::string* error) {
  if (args.empty()) return true;
  *error = "takes no arguments";
  return false;
}

}  // namespace

bool ParseFaultLine(std::string_view key, const std::vector<std::string>& args, TSimFaults* faults,
                    bool* known, std::string* error) {
  *known = true;
  if (key == "refuse_connections") return ParseCount(args, 0, &faults->RefuseConnections, error);
  if (key == "delay_ms") return ParseCount(args, 0, &faults->DelayMs, error);
  if (key == "stop_after") return ParseCount(args, 0, &faults->StopAfterJobs, error);
  if (key == "close_after") return ParseCount(args, 0, &faults->CloseAfterJobs, error);
  if (key == "reset_in_reply") return ParseCount(args, 1, &faults->ResetInReply, error);
  if (key == "wrong_pdu_ref") return ParseCount(args, 1, &faults->WrongPduRef, error);
  if (key == "malformed_reply") return ParseCount(args, 1, &faults->MalformedReply, error);
  if (key == "duplicate_reply") return ParseCount(args, 1, &faults->DuplicateReply, error);
  if (key == "segment_size") return ParseCount(args, 1, &faults->SegmentSize, error);
  if (key == "stall_in_reply") return ParseStall(args, faults, error);
  if (key == "item_rc") return ParseItemFault(args, faults, error);
  if (key == "multi_item_reply") return ParseMultiItemReply(args, faults, error);
  if (key == "tpdu_size") return ParseTpduLimit(args, faults, error);
  if (key == "tpdu_code") return ParseTpduCode(args, faults, error);
  if (key == "max_items") return ParseCount(args, 1, &faults->MaxItems, error);
  if (key == "alternate_item_rc") return ParseAlternateItemRc(args, faults, error);
  if (key == "list_piece_size") {
    int64_t value = 0;
    if (!ParseOneNumber(args, 1, 0xFFFF, "expects a piece size 1..65535", &value, error)) {
      return false;
    }
    faults->ListPieceSize = static_cast<int>(value);
    return true;
  }
  if (key == "refuse_list") return ParseListId(args, &faults->RefusedLists, error);
  if (key == "malformed_list") return ParseListId(args, &faults->MalformedLists, error);
  if (key == "single_item_reads") {
    if (!TakesNoArguments(args, error)) return false;
    faults->MaxItems = 1;
    return true;
  }
  if (key == "grant_pdu") {
    int64_t value = 0;
    if (!ParseOneNumber(args, 64, 8192, "expects a PDU length 64..8192", &value, error)) {
      return false;
    }
    faults->GrantPdu = static_cast<int>(value);
    return true;
  }
  bool* flag = key == "dribble"         ? &faults->Dribble
               : key == "access_denied" ? &faults->AccessDenied
               : key == "log_requests"  ? &faults->LogRequests
               : key == "out_of_order"  ? &faults->OutOfOrder
               : key == "swap_refs"     ? &faults->SwapRefs
                                        : nullptr;
  if (flag != nullptr) {
    if (!TakesNoArguments(args, error)) return false;
    *flag = true;
    return true;
  }
  *known = false;
  return true;
}

uint8_t ForcedItemReturnCode(const TSimFaults& faults, TArea area, int db, uint32_t start,
                             uint32_t count) {
  for (const TItemFault& fault : faults.ItemReturnCodes) {
    if (fault.Area != area || (area == TArea::DataBlock && fault.Db != db)) continue;
    // A zero-length read still names its start byte.
    uint32_t end = start + (count == 0 ? 1 : count);
    if (fault.Byte >= start && fault.Byte < end) return fault.ReturnCode;
  }
  return 0;
}

}  // namespace s7sim
