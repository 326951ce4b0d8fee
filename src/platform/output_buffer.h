#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/result.h"

// Standard output gathered into few writes: the document of a run reaches the monitor in one or a
// few writes instead of one per operation, with every write still checked.
namespace kelvarn {

class TOutputBuffer {
 public:
  // Writes all of the bytes; a failure names the cause.
  using TWrite = std::function<TStatus(std::string_view bytes)>;

  // A document of the usual size goes out in one write; a table of a thousand channels in a few.
  static constexpr size_t kCapacity = 64 * 1024;

  explicit TOutputBuffer(TWrite write) : write_(std::move(write)) {}

  // Adds bytes; writes what is gathered once it reaches kCapacity. Throws TOutputFailure when
  // that write fails.
  void Append(std::string_view bytes);
  // Writes what is gathered, if anything. Throws TOutputFailure when the write fails. The bytes
  // are dropped either way, so that a later flush never writes them twice.
  void Flush();

 private:
  TWrite write_;
  std::string pending_;
};

}  // namespace kelvarn
