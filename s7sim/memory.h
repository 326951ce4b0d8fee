// The memory the simulated controller serves: process inputs (E), process outputs (A), flags (M)
// and data blocks, each a byte array of its own size; and the counters (Z) and timers (T), each
// a 2-byte word (high byte first) numbered from 0, kept as a byte array too: counter or timer n
// at bytes 2n and 2n + 1.
//
// Unless the config sets bytes, every byte holds a pattern that depends on the area and the
// offset, so that a read of the wrong area, the wrong block or the wrong offset shows:
//
//   byte at offset i = (seed + i + i / 256) mod 256
//   seed: E 0x45, A 0x41, M 0x4D, data block n: n mod 256
//
// The i / 256 term makes offsets 256 apart differ, so a split read that loses a multiple of 256
// is caught too. Counters and timers hold values of their own kind that tell them apart:
//
//   counter n = n mod 1000 in BCD                 (Z5 = 00 05, Z123 = 01 23)
//   timer n   = S5TIME with time base n mod 3 + 1  (T0 = 10 00, T1 = 20 01, T5 = 30 05)
//               and the value n mod 1000 in BCD
#ifndef S7SIM_MEMORY_H
#define S7SIM_MEMORY_H

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace s7sim {

// The area codes as they stand in a read item.
enum class TArea : uint8_t {
  Inputs = 0x81,
  Outputs = 0x82,
  Flags = 0x83,
  DataBlock = 0x84,
  Counters = 0x1C,
  Timers = 0x1D,
};

// "E" or "I", "A" or "Q", "M", "DB", "Z" or "C", "T" (any case); nothing for other words.
std::optional<TArea> AreaFromName(std::string_view name);

// True for the counters and timers, whose reads name numbers of 2-byte words.
inline bool IsCounterOrTimer(TArea area) {
  return area == TArea::Counters || area == TArea::Timers;
}

// The pattern byte at byte `offset` of an area (see the top of this file); `db` counts only for
// data blocks.
uint8_t PatternByte(TArea area, int db, uint32_t offset);

class TMemory {
 public:
  // Makes or resizes an area to `size` bytes (2 per counter or timer) and fills it with its
  // pattern. For areas other than data blocks `db` is ignored.
  void Define(TArea area, int db, uint32_t size);
  // Removes a data block; later reads of it answer "object does not exist".
  void RemoveDataBlock(int db);
  // The bytes of an area, or nullptr when the data block does not exist.
  const std::vector<uint8_t>* Find(TArea area, int db) const;
  std::vector<uint8_t>* FindMutable(TArea area, int db);

 private:
  std::vector<uint8_t> inputs_;
  std::vector<uint8_t> outputs_;
  std::vector<uint8_t> flags_;
  std::vector<uint8_t> counters_;
  std::vector<uint8_t> timers_;
  std::map<int, std::vector<uint8_t>> data_blocks_;
};

}  // namespace s7sim

#endif  // S7SIM_MEMORY_H
