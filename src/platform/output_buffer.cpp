#include "platform/output_buffer.h"

#include "platform/platform.h"

namespace kelvarn {

void TOutputBuffer::Append(std::string_view bytes) {
  pending_.append(bytes);
  if (pending_.size() >= kCapacity) Flush();
}

void TOutputBuffer::Flush() {
  if (pending_.empty()) return;
  const TStatus written = write_(pending_);
  pending_.clear();
  if (!written) throw TOutputFailure("cannot write to standard output: " + written.Text());
}

}  // namespace kelvarn
