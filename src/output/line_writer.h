#pragma once

#include <string>

#include "output/document_lines.h"
#include "output/document_writer.h"

// What the two line dialects (Statistic and ConText) write alike: "# Error: " lines, the
// "# " summary, a setup error as the bare message, an empty line at the end. Each writes its
// channels its own way.
namespace kelvarn {

class TLineWriter : public TDocumentWriter {
 public:
  explicit TLineWriter(TPlatform& os) : os_(os) {}

  void Open() override {}
  void ReadError(const std::string& message, const TParsedEntry* entry) override;
  void FatalError(const std::string& message) override;
  void SetupError(const std::string& message, const std::string& with_cause) override;
  void Summary(const std::string& text) override;
  void Close() override;
  void TraceFileFailed(const std::string& path, const std::string& reason) override;
  int End(const TRunFacts&) override { return 0; }
  // The monitor sees the document as far as it came; the exit code says it is not whole.
  int Abandon(const std::string&) override { return 1; }
  bool PausesAtEnd() const override { return true; }

 protected:
  TPlatform& os_;
};

// The channel name made fit for the keys of the line dialects: blank, "/", "\", "[", "]", "*",
// "(", ")" and ":" become "_". Each replacement keeps at most 99 characters after the replaced
// one; longer names are cut there.
std::string SanitiseName(const std::string& name);

// The unit as the line dialects show it: "#" for none.
inline std::string UnitOrHash(const std::string& unit) { return unit.empty() ? "#" : unit; }

}  // namespace kelvarn
