#include "s7sim/list_answer.h"

#include <algorithm>

#include "s7/src/codec/coding.h"
#include "s7sim/status_lists.h"

namespace s7sim {
namespace {

using namespace drovik;

// What an answer piece takes of the PDU besides the list's bytes: header 10, parameter 12, the
// data item's header 4.
constexpr size_t kPieceOverhead = kS7HeaderSizeShort + 12 + 4;

bool Names(const std::vector<uint16_t>& ids, uint16_t list_id) {
  // A fault on a list holds for every extract of it: 0x0011 and 0x0111 alike.
  return std::any_of(ids.begin(), ids.end(),
                     [&](uint16_t id) { return (id & 0xFF) == (list_id & 0xFF); });
}

uint8_t Next(uint8_t* counter) {
  if (++*counter == 0) *counter = 1;
  return *counter;
}

// The list as the faults let the controller give it.
TListAnswer FaultedList(const TSimConfig& config, uint16_t list_id, uint16_t index) {
  if (Names(config.Faults.RefusedLists, list_id)) return TListAnswer{kListNotAvailable, ""};
  TListAnswer answer = BuildStatusList(config, list_id, index);
  if (answer.Error == 0 && Names(config.Faults.MalformedLists, list_id)) {
    // One record more in the header's count than the block carries.
    ListHeader header;
    GetListHeader(answer.Block, &header);
    ++header.record_count;
    std::string spoilt;
    PutListHeader(&spoilt, header);
    answer.Block.replace(0, kListHeaderSize, spoilt);
  }
  return answer;
}

std::string Refusal(uint16_t pdu_ref, uint8_t sequence, uint16_t error) {
  ListPiece piece;
  piece.sequence = sequence;
  piece.error = error;
  return BuildListAnswer(pdu_ref, piece);
}

}  // namespace

std::string AnswerListRequest(const TSimConfig& config, TListExchanges* exchanges, uint16_t pdu_ref,
                              const ListRequest& request, size_t pdu_length) {
  size_t room = pdu_length > kPieceOverhead ? pdu_length - kPieceOverhead : 1;
  if (config.Faults.ListPieceSize > 0) {
    room = std::min(room, static_cast<size_t>(config.Faults.ListPieceSize));
  }
  ListPiece piece;
  std::string bytes;
  if (!request.follow_up) {
    piece.sequence = Next(&exchanges->LastSequence);
    TListAnswer answer = FaultedList(config, request.list_id, request.index);
    if (answer.Error != 0) return Refusal(pdu_ref, piece.sequence, answer.Error);
    if (answer.Block.size() > room) {
      piece.data_unit_ref = Next(&exchanges->LastDataUnit);
      exchanges->Pending[piece.data_unit_ref] =
          TListExchanges::TPending{piece.sequence, answer.Block.substr(room)};
      answer.Block.resize(room);
    }
    bytes = std::move(answer.Block);
  } else {
    auto pending = exchanges->Pending.find(request.data_unit_ref);
    if (pending == exchanges->Pending.end() || pending->second.Sequence != request.sequence) {
      return Refusal(pdu_ref, request.sequence, kListNotAvailable);
    }
    piece.sequence = request.sequence;
    piece.data_unit_ref = request.data_unit_ref;
    std::string& rest = pending->second.Rest;
    const size_t n = std::min(room, rest.size());
    bytes = rest.substr(0, n);
    rest.erase(0, n);
    if (rest.empty()) exchanges->Pending.erase(pending);
  }
  piece.last = exchanges->Pending.count(piece.data_unit_ref) == 0 || piece.data_unit_ref == 0;
  piece.bytes = bytes;
  return BuildListAnswer(pdu_ref, piece);
}

}  // namespace s7sim
