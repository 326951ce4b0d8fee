#pragma once

#include <string>

#include "output/document_lines.h"
#include "output/document_writer.h"

// What the PRTG dialects (XML and the two line dialects) do alike beyond their documents: a trace
// file that cannot be created is a line of the document, a run ends with exit code 0, an
// abandoned one with 1.
namespace kelvarn {

class TPrtgWriter : public TDocumentWriter {
 public:
  explicit TPrtgWriter(TPlatform& os) : os_(os) {}

  void TraceFileFailed(const std::string&, const std::string&) override {
    WriteTraceFileFailed(os_);
  }
  int End(const TRunFacts&) override { return 0; }
  // The monitor sees the document as far as it came; the exit code says it is not whole.
  int Abandon(const std::string&) override { return 1; }

 protected:
  TPlatform& os_;
};

}  // namespace kelvarn
