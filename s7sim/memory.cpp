#include "s7sim/memory.h"

#include <cctype>
#include <string>

namespace s7sim {

std::optional<TArea> AreaFromName(std::string_view name) {
  std::string upper;
  for (char c : name) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper == "E" || upper == "I") return TArea::Inputs;
  if (upper == "A" || upper == "Q") return TArea::Outputs;
  if (upper == "M") return TArea::Flags;
  if (upper == "DB") return TArea::DataBlock;
  return std::nullopt;
}

uint8_t PatternByte(TArea area, int db, uint32_t offset) {
  uint32_t seed = 0;
  switch (area) {
    case TArea::Inputs:
      seed = 0x45;
      break;
    case TArea::Outputs:
      seed = 0x41;
      break;
    case TArea::Flags:
      seed = 0x4D;
      break;
    case TArea::DataBlock:
      seed = static_cast<uint32_t>(db);
      break;
  }
  return static_cast<uint8_t>(seed + offset + offset / 256);
}

void TMemory::Define(TArea area, int db, uint32_t size) {
  std::vector<uint8_t> bytes(size);
  for (uint32_t i = 0; i < size; ++i) bytes[i] = PatternByte(area, db, i);
  switch (area) {
    case TArea::Inputs:
      inputs_ = std::move(bytes);
      break;
    case TArea::Outputs:
      outputs_ = std::move(bytes);
      break;
    case TArea::Flags:
      flags_ = std::move(bytes);
      break;
    case TArea::DataBlock:
      data_blocks_[db] = std::move(bytes);
      break;
  }
}

void TMemory::RemoveDataBlock(int db) { data_blocks_.erase(db); }

const std::vector<uint8_t>* TMemory::Find(TArea area, int db) const {
  return const_cast<TMemory*>(this)->FindMutable(area, db);
}

std::vector<uint8_t>* TMemory::FindMutable(TArea area, int db) {
  switch (area) {
    case TArea::Inputs:
      return &inputs_;
    case TArea::Outputs:
      return &outputs_;
    case TArea::Flags:
      return &flags_;
    case TArea::DataBlock: {
      auto it = data_blocks_.find(db);
      return it == data_blocks_.end() ? nullptr : &it->second;
    }
  }
  return nullptr;
}

}  // namespace s7sim
