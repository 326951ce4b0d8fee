// Every way the simulated controller misbehaves on purpose, in one place.
//
// A fault is switched on by one config line (see config.h for the file format). Jobs are counted
// per connection: every S7 PDU the client sends after the COTP connection confirm is one job, and
// the setup communication is job 1. So "stop_after 1" answers the setup and then nothing, and
// "stop_after 0" confirms the connection but never answers the setup.
//
//   key                         effect
//   refuse_connections N        the first N TCP connections of the process are closed as soon as
//                               their connection request arrives (no confirm, no disconnect)
//   access_denied               every read var job is answered like a controller with PUT/GET
//                               access off: ROSCTR 2, error class 0x81, code 0x04
//   max_items N                 a read var job of more than N items (N from 1) is refused with an
//                               S7 header error (class 0x85, code 0x00), as some gateways and
//                               small controllers do; jobs of up to N items are answered
//   single_item_reads           the same as max_items 1
//   alternate_item_rc RC        in a read var job of more than one item, every second item (the
//                               2nd, 4th, ...) answers the item return code RC (0x01..0xFE, hex or
//                               decimal), e.g. "alternate_item_rc 0x05"; jobs of one item are
//                               answered as they would be without it
//   item_rc AREA [DB] BYTE RC   a read item whose byte range covers BYTE of that area answers the
//                               item return code RC (hex or decimal), e.g. "item_rc M 20 0x03",
//                               "item_rc DB 5 0 0x05"; for the counters and timers (Z or C, T)
//                               BYTE is a number: "item_rc Z 10 0x0A"
//   delay_ms N                  wait N ms before every reply (connection confirm included)
//   stop_after K                read job K+1 and later but never answer them; the connection stays
//                               open until the client closes it
//   close_after K               close the connection (orderly FIN) when job K+1 has arrived
//   reset_in_reply K            send half of the reply to job K, then reset the connection
//                               (SO_LINGER 0 close)
//   dribble                     send every reply one byte at a time
//   wrong_pdu_ref K             answer job K with a PDU reference other than the request's
//   malformed_reply K           answer job K with a frame whose S7 data length runs past its end
//   segment_size N              send every reply in DT segments that carry at most N bytes of the
//                               S7 PDU each, so that the client has to join them
//   stall_in_reply K MS         wait MS ms, send the first half of the reply to job K, then answer
//                               nothing more; the connection stays open until the client closes it
//   out_of_order                answer the jobs in flight in reverse order of arrival: after a
//                               job arrives, wait up to 10 ms for more until as many are held
//                               as the setup granted, then answer them last first; jobs are
//                               still counted by arrival for the other faults, and the setup is
//                               answered alone; a fault that closes the connection when a job
//                               arrives leaves the held jobs unanswered
//   swap_refs                   gather the jobs in flight as out_of_order does and answer them last
//                               first, the first answer sent (to the job that came last) carrying
//                               the PDU reference of the job that came first; so with two jobs,
//                               job 2's answer comes under job 1's reference, then job 1's under
//                               its own. A lone job is answered as it is
//   duplicate_reply K           send the reply to job K twice, back to back
//   log_requests                keep every S7 PDU received, in order of arrival, for a test that
//                               runs the server in its own process (TSimServer::LoggedRequests)
//   multi_item_reply KIND       misanswer every read var job of more than one item (jobs of one
//                               item are answered well), as controllers of other makes, gateways
//                               and old firmware do:
//                                 count_plus, count_minus  an item count one more / one less
//                                 longer, shorter          the first read item one byte longer /
//                                                          shorter than asked (length field too)
//                                 no_fill                  no fill byte after odd-length items
//                                 transport_size           read items with transport size 0x07
//                                 failed_with_size         failed items as rc 04 00 00 and
//                                                          rc 09 00 00 in turn (return code rules)
//                                 over_pdu                 the reply padded past the granted PDU
//                                 other_ref                another PDU reference
//                                 trailing                 two bytes after the last item
//                                 close                    close the connection (orderly FIN)
//                                 silence                  never answer; the connection stays open
//   grant_pdu N                 grant N (64..8192) in the setup whatever the client asked for
//   tpdu_size N                 confirm a TPDU size of at most N bytes (128, 256, 512 or 1024) and
//                               close the connection when a longer TPDU arrives; 2048, 4096 or
//                               8192 are confirmed as they stand, more than the client asks for,
//                               as controllers that offer large TPDUs do
//   tpdu_code CODE              the connection confirm names the TPDU size code CODE as it stands
//                               (0x00..0xFF), even one that names no size (below 0x07, above
//                               0x0D); the replies keep to 1024-byte TPDUs
//   list_piece_size N           answer every system status list in pieces that carry at most N
//                               bytes (1..65535) of the list each, the client asking for each next
//                               one; without it a list is cut only where the PDU ends
//   refuse_list ID              refuse list ID (any index; also the one-record form of it, e.g.
//                               0x0111 with 0x0011) with the error code 0xD401, as a controller
//                               that does not give it does
//   malformed_list ID           answer list ID with a header that counts one record more than the
//                               list carries (well framed as S7, a list that does not fit itself)
#ifndef S7SIM_FAULTS_H
#define S7SIM_FAULTS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "s7sim/memory.h"

namespace s7sim {

// An item return code forced for one byte address of one area.
struct TItemFault {
  TArea Area = TArea::Flags;
  int Db = 0;         // only for data blocks
  uint32_t Byte = 0;  // the number of a counter or timer
  uint8_t ReturnCode = 0;
};

// How every read var job of more than one item is misanswered (multi_item_reply).
enum class TMultiItemReply {
  Correct,
  CountPlus,
  CountMinus,
  Longer,
  Shorter,
  NoFill,
  TransportSize,
  FailedWithSize,
  OverPdu,
  OtherRef,
  Trailing,
  Close,
  Silence,
};

struct TSimFaults {
  int RefuseConnections = 0;
  bool AccessDenied = false;
  int MaxItems = 0;             // the most items of a read answered, 0: as many as fit the PDU
  uint8_t AlternateItemRc = 0;  // the return code of every second item, 0: none
  std::vector<TItemFault> ItemReturnCodes;
  int DelayMs = 0;
  int StopAfterJobs = -1;   // -1: never
  int CloseAfterJobs = -1;  // -1: never
  int ResetInReply = 0;     // job number, 0: never
  bool Dribble = false;
  int WrongPduRef = 0;     // job number, 0: never
  int MalformedReply = 0;  // job number, 0: never
  int SegmentSize = 0;     // bytes of the S7 PDU per DT segment, 0: as the TPDU size allows
  int StallInReply = 0;    // job number, 0: never
  int StallMs = 0;         // the wait before the half reply of StallInReply
  bool LogRequests = false;
  bool OutOfOrder = false;
  bool SwapRefs = false;
  int DuplicateReply = 0;  // job number, 0: never
  TMultiItemReply MultiItemReply = TMultiItemReply::Correct;
  int GrantPdu = 0;       // the PDU granted whatever was asked, 0: the smaller of wish and pdu
  int TpduLimit = 0;      // the largest TPDU confirmed and taken, 0: 1024, not enforced
  int TpduCode = -1;      // the size code the confirm names whatever else holds, -1: none
  int ListPieceSize = 0;  // bytes of a list per answer piece, 0: as the PDU allows
  std::vector<uint16_t> RefusedLists;    // list IDs answered with 0xD401
  std::vector<uint16_t> MalformedLists;  // list IDs answered with a record too many in the header
};

// Applies one config line whose key names a fault. Returns false with *error set when the key is
// a fault but its arguments are wrong; *known is false when the key is no fault at all.
bool ParseFaultLine(std::string_view key, const std::vector<std::string>& args, TSimFaults* faults,
                    bool* known, std::string* error);

// The item return code forced for a read of `count` bytes from byte `start` of an area (of
// `count` counters or timers from number `start`), or 0 when no fault covers that range.
uint8_t ForcedItemReturnCode(const TSimFaults& faults, TArea area, int db, uint32_t start,
                             uint32_t count);

}  // namespace s7sim

#endif  // S7SIM_FAULTS_H
