#pragma once

#include <string>
#include <utility>
#include <vector>

#include "values/parsed_entry.h"
#include "values/reading.h"
#include "values/threshold.h"
#include "values/value.h"

// What one entry that was read and decoded gives the result document: a channel. The run makes it
// from the parsed entry and its reading; every dialect's writer renders it.
namespace kelvarn {

struct TChannel {
  // The entry text as the profile's entry table holds it ("DB10.DBD4: Level;m;Real"): what tells
  // two entries of one address and name apart.
  std::string OriginalText;
  std::string Address;  // the entry's address as written ("DB10.DBD4")
  std::string Name;
  std::string Unit;
  // The value text the PRTG dialects show: a Real cut after its third decimal.
  std::string Value;
  // The value in full as a plain decimal, for monitors that graph and judge the number itself;
  // empty when the value is no number (a Real INF or NaN, BCD digits above 9).
  std::string Number;
  // A decimal value (by the entry's type, never by the value text): the XML dialect marks it.
  bool Decimal = false;
  TValue Reading;      // the value itself, for judging it against the thresholds
  TThresholds Limits;  // the entry's thresholds
  // A health entry's row, the text beside its value and its named parts; nullptr, empty and none
  // for the other entries.
  const THealthEntry* Health = nullptr;
  std::string HealthText;
  std::vector<std::pair<std::string, std::string>> HealthFields;
};

// The channel of an entry whose reading has a value.
TChannel MakeChannel(const TParsedEntry& parsed, const TReading& reading);

}  // namespace kelvarn
