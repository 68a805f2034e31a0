#pragma once

// Exact memos of costly per-pixel colour conversions: two-way set-associative tables keyed on
// the whole input, so a hit returns exactly what the conversion would compute. Images repeat
// colours a great deal, which is where they pay; a miss costs a hash and a store. Sized once;
// lookups allocate nothing.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vx {

// Mixes every bit of the key into the top bits, which choose the set.
inline uint32_t ColorMemoHash(const int32_t* key, int count) {
  uint32_t h = 0x811C9DC5u;
  for (int i = 0; i < count; ++i) h = (h ^ static_cast<uint32_t>(key[i])) * 0x9E3779B1u;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h;
}

// Key and result sizes known when compiling (device and Lab conversions).
template <int KeyCount, int ValueCount, int SlotBits>
class TvxFixedColorMemo {
 public:
  const int32_t* Find(const int32_t* key) const {
    const Cell* set = Set(key);
    for (int way = 0; way < 2; ++way)
      if (set[way].used && Same(set[way].key, key)) return set[way].value.data();
    return nullptr;
  }

  // Stores into the first way; what was there moves to the second.
  void Store(const int32_t* key, const int32_t* value) {
    Cell* set = const_cast<Cell*>(Set(key));
    if (set[0].used) set[1] = set[0];
    set[0].used = true;
    std::copy_n(key, KeyCount, set[0].key.begin());
    std::copy_n(value, ValueCount, set[0].value.begin());
  }

 private:
  struct Cell {
    bool used = false;
    std::array<int32_t, KeyCount> key{};
    std::array<int32_t, ValueCount> value{};
  };
  static bool Same(const std::array<int32_t, KeyCount>& a, const int32_t* b) {
    for (int i = 0; i < KeyCount; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  const Cell* Set(const int32_t* key) const {
    return &cells_[2 * (ColorMemoHash(key, KeyCount) >> (33 - SlotBits))];
  }

  std::array<Cell, size_t{1} << SlotBits> cells_{};
};

// Key and result sizes known at run time (tint transforms of DeviceN and Separation spaces).
class TvxColorMemo {
 public:
  // Inputs of `keyCount` and results of `valueCount` components; 2^`slotBits` slots in
  // pairs.
  TvxColorMemo(int keyCount, int valueCount, int slotBits)
      : keyCount_(keyCount),
        stride_(1 + keyCount + valueCount),
        shift_(33 - slotBits),
        cells_((size_t{1} << slotBits) * static_cast<size_t>(stride_), 0) {}

  // The stored result for `key`, or nullptr.
  const int32_t* Find(const int32_t* key) const {
    const int32_t* cell = Set(key);
    for (int way = 0; way < 2; ++way, cell += stride_) {
      if (cell[0] != 0 && SameKey(cell + 1, key)) return cell + 1 + keyCount_;
    }
    return nullptr;
  }

  // Stores into the first way; what was there moves to the second.
  void Store(const int32_t* key, const int32_t* value, int valueCount) {
    int32_t* cell = const_cast<int32_t*>(Set(key));
    if (cell[0] != 0)
      std::memcpy(cell + stride_, cell, static_cast<size_t>(stride_) * sizeof(int32_t));
    cell[0] = 1;
    std::copy_n(key, keyCount_, cell + 1);
    std::copy_n(value, valueCount, cell + 1 + keyCount_);
  }

 private:
  // Keys are a few components: a loop beats a call to memcmp.
  bool SameKey(const int32_t* a, const int32_t* b) const {
    for (int i = 0; i < keyCount_; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // The first cell of the key's pair.
  const int32_t* Set(const int32_t* key) const {
    const uint32_t h = ColorMemoHash(key, keyCount_);
    const size_t set = shift_ >= 32 ? 0 : (h >> shift_);
    return cells_.data() + 2 * set * static_cast<size_t>(stride_);
  }

  int keyCount_;
  int stride_;
  int shift_;
  std::vector<int32_t> cells_;
};

}  // namespace vx
