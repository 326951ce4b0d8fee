// The memory the simulated controller serves: process inputs (E), process outputs (A), flags (M)
// and data blocks, each a byte array of its own size.
//
// Unless the config sets bytes, every byte holds a pattern that depends on the area and the
// offset, so that a read of the wrong area, the wrong block or the wrong offset shows:
//
//   byte at offset i = (seed + i + i / 256) mod 256
//   seed: E 0x45, A 0x41, M 0x4D, data block n: n mod 256
//
// The i / 256 term makes offsets 256 apart differ, so a split read that loses a multiple of 256
// is caught too.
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
};

// "E" or "I", "A" or "Q", "M", "DB" (any case); nothing for other words.
std::optional<TArea> AreaFromName(std::string_view name);

// The pattern byte at `offset` of an area (see the top of this file); `db` counts only for data
// blocks.
uint8_t PatternByte(TArea area, int db, uint32_t offset);

class TMemory {
 public:
  // Makes or resizes an area and fills it with its pattern. For areas other than data blocks
  // `db` is ignored.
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
  std::map<int, std::vector<uint8_t>> data_blocks_;
};

}  // namespace s7sim

#endif  // S7SIM_MEMORY_H
