#pragma once

// An exact memo of a costly per-pixel colour conversion: a direct-mapped table keyed on the
// whole input, so a hit returns exactly what the conversion would compute. Images repeat
// colours a great deal, which is where it pays. Sized once; lookups allocate nothing.
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx {

class TvxColorMemo {
 public:
  // Inputs of `keyCount` and results of `valueCount` components; 2^`slotBits` slots.
  TvxColorMemo(int keyCount, int valueCount, int slotBits)
      : keyCount_(keyCount),
        stride_(1 + keyCount + valueCount),
        shift_(32 - slotBits),
        cells_((size_t{1} << slotBits) * static_cast<size_t>(stride_), 0) {}

  // The stored result for `key`, or nullptr.
  const int32_t* Find(const int32_t* key) const {
    const int32_t* cell = Cell(key);
    if (cell[0] == 0 || std::memcmp(cell + 1, key, KeyBytes()) != 0) return nullptr;
    return cell + 1 + keyCount_;
  }

  void Store(const int32_t* key, const int32_t* value, int valueCount) {
    int32_t* cell = const_cast<int32_t*>(Cell(key));
    cell[0] = 1;
    std::memcpy(cell + 1, key, KeyBytes());
    std::memcpy(cell + 1 + keyCount_, value, static_cast<size_t>(valueCount) * sizeof(int32_t));
  }

 private:
  size_t KeyBytes() const { return static_cast<size_t>(keyCount_) * sizeof(int32_t); }
  const int32_t* Cell(const int32_t* key) const {
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < keyCount_; ++i) h = (h ^ static_cast<uint32_t>(key[i])) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA6Bu;
    const size_t slot = shift_ >= 32 ? 0 : (h >> shift_);
    return cells_.data() + slot * static_cast<size_t>(stride_);
  }

  int keyCount_;
  int stride_;
  int shift_;
  std::vector<int32_t> cells_;
};

}  // namespace vx
