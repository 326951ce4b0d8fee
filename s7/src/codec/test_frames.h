// Test helpers for the codec and the client's reply checks: byte strings written as hex, and the
// truncation and corruption walks over a valid frame.
#ifndef DROVIK_CODEC_TEST_FRAMES_H_
#define DROVIK_CODEC_TEST_FRAMES_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace drovik::test {

// "03 00 1F" -> the bytes.
inline std::string Bytes(std::string_view hex) {
  std::string out;
  int nibbles = 0, value = 0;
  for (char ch : hex) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      continue;
    value = value * 16 + d;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = value = 0;
    }
  }
  return out;
}

// A heap copy of exactly the given bytes, so that a read past the end is caught by the
// address sanitizer (a std::string keeps a NUL and spare capacity behind its bytes).
class ExactBuffer {
 public:
  explicit ExactBuffer(std::string_view bytes) : size_(bytes.size()) {
    data_ = std::make_unique<char[]>(size_ == 0 ? 1 : size_);
    std::copy(bytes.begin(), bytes.end(), data_.get());
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  size_t size_;
};

// Calls each(cut, n) with every shorter prefix of `bytes`, each in an exact buffer.
template <typename Each>
void ForEachPrefix(const std::string& bytes, Each each) {
  for (size_t n = 0; n < bytes.size(); ++n) {
    ExactBuffer cut(std::string_view(bytes).substr(0, n));
    each(cut.view(), n);
  }
}

// Calls each(corrupt, pos, value) with every copy of `bytes` that differs in exactly one byte,
// each in an exact buffer.
template <typename Each>
void ForEachCorruption(const std::string& bytes, Each each) {
  for (size_t pos = 0; pos < bytes.size(); ++pos) {
    for (int value = 0; value < 256; ++value) {
      if (static_cast<uint8_t>(bytes[pos]) == value) continue;
      std::string corrupt = bytes;
      corrupt[pos] = static_cast<char>(value);
      ExactBuffer buffer(corrupt);
      each(buffer.view(), pos, value);
    }
  }
}
}  // namespace drovik::test

#endif  // DROVIK_CODEC_TEST_FRAMES_H_
