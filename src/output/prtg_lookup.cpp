#include "output/prtg_lookup.h"

#include "common/text.h"

namespace kelvarn {
namespace {

const char* LookupState(THealthVerdict verdict) {
  switch (verdict) {
    case THealthVerdict::Ok:
      return "Ok";
    case THealthVerdict::Warning:
      return "Warning";
    case THealthVerdict::Critical:
      return "Error";
  }
  return "None";
}

}  // namespace

std::string PrtgLookupFile(const THealthEntry& entry) {
  const std::string id(entry.Lookup);
  // The value the controller should have: the first code, which every table makes its good one.
  const int desired = entry.Codes.empty() ? 0 : entry.Codes.front().Value;
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
  // A code the table does not have is a value the sensor never sends: an error if it comes.
  text += "<ValueLookup id=\"" + id + "\" desiredValue=\"" + IntToStr(desired) +
          "\" undefinedState=\"Error\">\r\n  <Lookups>\r\n";
  for (const THealthCode& code : entry.Codes) {
    text += "    <SingleInt state=\"" + std::string(LookupState(code.Verdict)) + "\" value=\"" +
            IntToStr(code.Value) + "\">" + std::string(code.Name) + "</SingleInt>\r\n";
  }
  text += "  </Lookups>\r\n</ValueLookup>\r\n";
  return text;
}

}  // namespace kelvarn
