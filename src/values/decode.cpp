#include "values/decode.h"

#include "values/decoders.h"

namespace kelvarn {

TReading DecodeReading(const TParsedEntry& parsed, std::span<const uint8_t> bytes,
                       const TDecodeContext& context) {
  TReading reading;
  const std::span<const uint8_t> own = bytes.first(static_cast<size_t>(parsed.Bytes));
  reading.Bytes.assign(own.begin(), own.end());
  if (parsed.ShapeError != TReadingError::None) {
    reading.Error = parsed.ShapeError;
    return reading;
  }
  if (parsed.Width == TEntryWidth::Bit) {
    reading.Value = DecodeBit(own[0], parsed.BitNumber);
  } else if (parsed.Type != nullptr) {
    TDecodeOutcome outcome = parsed.Type->Decode(parsed.Width, own, context, &reading.Value);
    reading.Error = outcome.Error;
    reading.Detail = std::move(outcome.Detail);
  }
  if (parsed.Scaling) reading.Value = ApplyScaling(*parsed.Scaling, reading.Value);
  return reading;
}

}  // namespace kelvarn
