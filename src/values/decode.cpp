#include "values/decode.h"

#include "values/decoders.h"

namespace kelvarn {

TReading DecodeReading(const TEntrySpec& spec, std::span<const uint8_t> bytes,
                       const TDecodeContext& context) {
  TReading reading;
  const std::span<const uint8_t> own = bytes.first(static_cast<size_t>(spec.Bytes));
  reading.Bytes.assign(own.begin(), own.end());
  if (spec.ShapeError != TReadingError::None) {
    reading.Error = spec.ShapeError;
    return reading;
  }
  if (spec.Width == TEntryWidth::Bit) {
    reading.Value = DecodeBit(own[0], spec.BitNumber);
  } else if (spec.Type != nullptr) {
    TDecodeOutcome outcome = spec.Type->Decode(spec.Width, own, context, &reading.Value);
    reading.Error = outcome.Error;
    reading.Detail = std::move(outcome.Detail);
  }
  if (spec.Scaling) reading.Value = ApplyScaling(*spec.Scaling, reading.Value);
  return reading;
}

}  // namespace kelvarn
