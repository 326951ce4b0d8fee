#include "s7/src/codec/fault.h"

namespace drovik {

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
    case Fault::kCotpTpduSize:
      return "COTP TPDU size";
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
    case Fault::kListHeader:
      return "list ID or index";
    case Fault::kListRecords:
      return "list records";
    case Fault::kListPieces:
      return "list pieces";
    case Fault::kListTooLong:
      return "list too long";
  }
  return "unknown fault";
}

}  // namespace drovik
