#include "platform/output_buffer.h"

#include "platform/platform.h"

namespace kelvarn {

void TOutputBuffer::Append(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kCapacity) Flush();
}

void TOutputBuffer::Flush() {
  if (pending_.empty()) return;
  std::string reason;
  const bool written = write_(pending_, &reason);
  pending_.clear();
  if (!written) throw TOutputFailure("cannot write to standard output: " + reason);
}

}  // namespace kelvarn
