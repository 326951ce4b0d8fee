#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace kelvarn {

// A list of at most Capacity items held in place, for the rows of constant tables: a row writes
// its list where it stands ({"float", "real32"}) instead of naming an array defined apart from
// it. A constant table whose row holds more than Capacity items does not compile.
template <typename T, size_t Capacity>
class TInlineList {
 public:
  constexpr TInlineList() = default;
  constexpr TInlineList(std::initializer_list<T> items) : size_(items.size()) {
    if (items.size() > Capacity) throw std::length_error("more items than the list holds");
    std::copy(items.begin(), items.end(), items_);
  }

  constexpr const T* begin() const { return items_; }
  constexpr const T* end() const { return items_ + size_; }
  constexpr size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const T& operator[](size_t index) const { return items_[index]; }

 private:
  T items_[Capacity] = {};
  size_t size_ = 0;
};

}  // namespace kelvarn
