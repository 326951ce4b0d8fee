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
  if (upper == "Z" || upper == "C") return TArea::Counters;
  if (upper == "T") return TArea::Timers;
  return std::nullopt;
}

namespace {

uint16_t Bcd(uint32_t value) {
  value %= 1000;
  return static_cast<uint16_t>((value / 100) << 8 | (value / 10 % 10) << 4 | value % 10);
}

// The word of counter or timer `number` (see the top of memory.h).
uint16_t PatternWord(TArea area, uint32_t number) {
  if (area == TArea::Counters) return Bcd(number);
  return static_cast<uint16_t>((number % 3 + 1) << 12 | Bcd(number));
}

}  // namespace

uint8_t PatternByte(TArea area, int db, uint32_t offset) {
  if (IsCounterOrTimer(area)) {
    const uint16_t word = PatternWord(area, offset / 2);
    return static_cast<uint8_t>(offset % 2 == 0 ? word >> 8 : word);
  }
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
    case TArea::Counters:
    case TArea::Timers:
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
    case TArea::Counters:
      counters_ = std::move(bytes);
      break;
    case TArea::Timers:
      timers_ = std::move(bytes);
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
    case TArea::Counters:
      return &counters_;
    case TArea::Timers:
      return &timers_;
  }
  return nullptr;
}

}  // namespace s7sim
