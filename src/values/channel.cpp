#include "values/channel.h"

#include "values/value_text.h"

namespace kelvarn {

TChannel MakeChannel(const TEntrySpec& spec, const TReading& reading) {
  TChannel channel;
  channel.Address = spec.Address;
  channel.Name = spec.ChannelName;
  channel.Unit = spec.Unit;
  channel.Value = ValueText(reading.Value);
  channel.Number = NumberText(reading.Value);
  // A scaled value is a decimal, whatever the raw value's type.
  channel.Decimal = (spec.Type != nullptr && spec.Type->Decimal) || spec.Scaling.has_value();
  channel.Reading = reading.Value;
  channel.Limits = spec.Limits;
  return channel;
}

}  // namespace kelvarn
