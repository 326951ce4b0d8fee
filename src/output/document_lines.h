#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

// Collects the lines one operation of a document writes, so that they reach standard output in
// one piece. Each line ends with CR LF.
namespace kelvarn {

class TDocumentLines {
 public:
  TDocumentLines& Add(std::string_view line) {
    text_.append(line).append("\r\n");
    return *this;
  }
  TDocumentLines& Empty() { return Add(""); }
  void WriteTo(TPlatform& os) const {
    if (!text_.empty()) os.WriteStdout(text_);
  }

 private:
  std::string text_;
};

// What the PRTG dialects write when the trace file cannot be created: the one line the monitor
// shows as the scan's message, and a pause so that it reads it before the process ends.
inline void WriteTraceFileFailed(TPlatform& os) {
  os.WriteStdout("* Trace-File failed...\r\n");
  os.Pause(1000);
}

}  // namespace kelvarn
