#pragma once

#include <cstdint>
#include <memory>

namespace vx {

// A canonical Huffman code laid out for lookup by the next input bits, least significant
// first. Codes up to kRootBits long are answered by the small root table alone; a root entry
// marked kLong sends the lookup on to the full table of 2^MaxLen entries.
//
// Damaged data may describe an over-subscribed code. Such a code is still used the way it is
// written: later codes overwrite the entries of earlier ones, which only the full table can
// express, so then every lookup goes through the full table.
class TvxFlateHuffmanTable {
 public:
  static constexpr int kRootBits = 10;
  static constexpr uint32_t kRootMask = (1u << kRootBits) - 1;
  static constexpr uint32_t kLong = 0xFF;  // length field of a root entry sending on

  // Entries: symbol << 16 | code length; length 0 is an invalid code.
  void Build(const uint8_t* lengths, int count);

  uint32_t Lookup(uint64_t bits) const {
    const uint32_t e = root_[bits & kRootMask];
    return (e & 0xFF) == kLong ? full_[bits & fullMask_] : e;
  }
  int MaxLen() const { return maxLen_; }

 private:
  void BuildOverSubscribed(const uint8_t* lengths, int count);

  // Sizes the full table; its entries are written before they are read, so it starts unset.
  void ReserveFull(uint32_t size);

  int maxLen_ = 0;
  uint32_t fullMask_ = 0;
  uint32_t root_[1u << kRootBits] = {};
  std::unique_ptr<uint32_t[]> full_;
  uint32_t fullCapacity_ = 0;
};

}  // namespace vx
