// Faults: which check a parser of the codec failed. Parsers return Fault::kNone on success; the
// client turns any other fault into its protocol error and names the fault in traces and tests.
#ifndef DROVIK_CODEC_FAULT_H_
#define DROVIK_CODEC_FAULT_H_

#include <cstdint>

namespace drovik {

enum class Fault : uint8_t {
  kNone = 0,
  kTruncated,        // the unit ends before a field it announces
  kTrailingBytes,    // bytes left over after the announced lengths
  kTpktVersion,      // TPKT version is not 3
  kTpktLength,       // TPKT length below the minimum, above the maximum, or not the frame size
  kCotpLength,       // COTP length indicator does not fit the TPDU
  kCotpCode,         // unexpected TPDU code
  kCotpParameter,    // malformed or invalid CR/CC parameter
  kCotpTpduSize,     // the TPDU size parameter names no size (a code outside 0x07..0x0D)
  kCotpReference,    // CC does not answer our CR (destination reference)
  kS7ProtocolId,     // first PDU byte is not 0x32
  kS7Rosctr,         // unknown or unexpected ROSCTR
  kS7PduReference,   // response does not echo the request's PDU reference
  kS7Lengths,        // parameter/data lengths do not match the PDU
  kS7Function,       // wrong function code or parameter layout
  kS7ItemCount,      // item count differs from the request
  kS7ItemLength,     // an item's length does not fit its data part or the request
  kS7TransportSize,  // unexpected data transport size
  kSegmentTooLarge,  // joined DT segments exceed the maximum PDU
  kListHeader,       // a system status list names another list or index than was asked for
  kListRecords,      // a list's records do not fit its header (record length x record count)
  kListPieces,       // a piece of a list answer does not continue the pieces before it
  kListTooLong,      // the pieces of a list join to more bytes than the reader takes
};

// A short English name of the failed check, for traces and test messages.
const char* FaultName(Fault fault);

}  // namespace drovik

#endif  // DROVIK_CODEC_FAULT_H_
