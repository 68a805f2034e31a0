/*
 * Builds lookup tables for a canonical Huffman code from per-symbol code lengths. Build counts the
 * codes of each length, checks that the lengths do not over-subscribe the code space, and gives
 * each length its first canonical code. Each code is written bit-reversed into every slot whose
 * low bits match it, with codes longer than kRootBits placed in the full table behind a kLong root
 * slot. An over-subscribed set goes to BuildOverSubscribed, which fills only the full table.
 * ReserveFull only ever grows that table, so later builds reuse it.
 */
#include "engine/filters/flate_huffman.h"

#include <algorithm>
#include <cstring>

namespace vx {

namespace {

// Lookup indexes by input bits least significant first, while canonical codes are assigned most
// significant first; e.g. code 0b011 of length 3 becomes 0b110.
uint32_t Reverse(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i, code >>= 1) r = (r << 1) | (code & 1);
  return r;
}

}  // namespace

void TvxFlateHuffmanTable::Build(const uint8_t* lengths, int count) {
  int counts[16] = {};
  maxLen_ = 0;
  for (int i = 0; i < count; ++i) {
    const int len = lengths[i] & 15;
    ++counts[len];
    maxLen_ = std::max(maxLen_, len);
  }
  // Length 0 marks an unused symbol, so it takes no part in the space check or in code assignment.
  counts[0] = 0;
  // `left` counts the codes still free at each length. For lengths {1,1,1} it goes 2 - 3 = -1,
  // which is over-subscribed; a code left incomplete passes.
  int64_t left = 1;
  for (int len = 1; len <= maxLen_; ++len) {
    left = left * 2 - counts[len];
    if (left < 0) return BuildOverSubscribed(lengths, count);
  }

  uint32_t next[16] = {};
  // Each length starts where the previous one ended, shifted left. For lengths {2,1,3,3},
  // next[1]=0, next[2]=0b10 and next[3]=0b110.
  for (int len = 1, code = 0; len <= maxLen_; ++len) {
    next[len] = static_cast<uint32_t>(code);
    code = (code + counts[len]) << 1;
  }
  // Cleared slots read as length 0, the invalid code.
  std::memset(root_, 0, sizeof root_);
  const uint32_t fullSize = maxLen_ > kRootBits ? 1u << maxLen_ : 0;
  fullMask_ = fullSize ? fullSize - 1 : 0;
  ReserveFull(fullSize);
  for (int sym = 0; sym < count; ++sym) {
    const int len = lengths[sym] & 15;
    if (!len) continue;
    const uint32_t entry = static_cast<uint32_t>(sym) << 16 | static_cast<uint32_t>(len);
    const uint32_t r = Reverse(next[len]++, len);
    if (len <= kRootBits) {
      // Steps of 2^len reach every root slot whose low len bits equal r; a 9-bit code fills two
      // slots.
      for (uint32_t i = r; i <= kRootMask; i += 1u << len) root_[i] = entry;
      continue;
    }
    // A long code: its root slot sends on to the full table, whose entries below that slot
    // start out invalid so that an incomplete code stays incomplete.
    const uint32_t slot = r & kRootMask;
    if (root_[slot] != kLong) {
      root_[slot] = kLong;
      for (uint32_t i = slot; i < fullSize; i += 1u << kRootBits) full_[i] = 0;
    }
    for (uint32_t i = r; i < fullSize; i += 1u << len) full_[i] = entry;
  }
}

void TvxFlateHuffmanTable::ReserveFull(uint32_t size) {
  if (size <= fullCapacity_) return;
  full_ = std::make_unique_for_overwrite<uint32_t[]>(size);
  fullCapacity_ = size;
}

void TvxFlateHuffmanTable::BuildOverSubscribed(const uint8_t* lengths, int count) {
  // Even when maxLen is at most kRootBits, this path needs the full table, because overwriting can
  // only be expressed there.
  const uint32_t fullSize = 1u << maxLen_;
  fullMask_ = fullSize - 1;
  ReserveFull(fullSize);
  std::fill(full_.get(), full_.get() + fullSize, 0u);
  // The 0xFF length field sends every Lookup to full_.
  std::fill(std::begin(root_), std::end(root_), kLong);
  uint32_t code = 0;
  for (int len = 1; len <= maxLen_; ++len) {
    for (int sym = 0; sym < count; ++sym) {
      if ((lengths[sym] & 15) != len) continue;
      const uint32_t entry = static_cast<uint32_t>(sym) << 16 | static_cast<uint32_t>(len);
      // Reverse keeps only the low len bits, so a counter that has passed 2^len lands on the slots
      // of earlier codes. For lengths {1,1,1}, symbol 2 overwrites symbol 0.
      for (uint32_t i = Reverse(code, len); i < fullSize; i += 1u << len) full_[i] = entry;
      ++code;
    }
    code <<= 1;
  }
}

}  // namespace vx
