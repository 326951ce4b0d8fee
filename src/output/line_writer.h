#pragma once

#include <string>

#include "output/prtg_writer.h"

// What the two line dialects (Statistic and ConText) write alike: "# Error: " lines, the
// "# " summary, a setup error as the bare message, an empty line at the end. Each writes its
// channels its own way.
namespace kelvarn {

class TLineWriter : public TPrtgWriter {
 public:
  using TPrtgWriter::TPrtgWriter;

  void Open() override {}
  void ReadError(const std::string& message, const TParsedEntry* entry) override;
  void FatalError(const std::string& message) override;
  void SetupError(const std::string& message, const std::string& with_cause) override;
  void Summary(const std::string& text) override;
  void Close() override;
};

// The channel name made fit for the keys of the line dialects: blank, "/", "\", "[", "]", "*",
// "(", ")" and ":" become "_". Each replacement keeps at most 99 characters after the replaced
// one; longer names are cut there.
std::string SanitiseName(const std::string& name);

// The unit as the line dialects show it: "#" for none.
inline std::string UnitOrHash(const std::string& unit) { return unit.empty() ? "#" : unit; }

}  // namespace kelvarn
