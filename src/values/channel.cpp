#include "values/channel.h"

#include "values/value_text.h"

namespace kelvarn {

TChannel MakeChannel(const TParsedEntry& parsed, const TReading& reading) {
  TChannel channel;
  channel.OriginalText = parsed.OriginalText;
  channel.Address = parsed.Address;
  channel.Name = parsed.ChannelName;
  channel.Unit = parsed.Unit;
  channel.Value = ValueText(reading.Value);
  channel.Number = NumberText(reading.Value);
  // A scaled value is a decimal, whatever the raw value's type.
  channel.Decimal = (parsed.Type != nullptr && parsed.Type->Decimal) || parsed.Scaling.has_value();
  channel.Reading = reading.Value;
  channel.Limits = parsed.Limits;
  if (parsed.IsHealth()) {
    channel.Health = parsed.Health;
    channel.HealthText = reading.Detail;
    channel.HealthFields = reading.Fields;
  }
  return channel;
}

}  // namespace kelvarn
