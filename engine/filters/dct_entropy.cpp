/*
 * Builds canonical Huffman tables with a 9-bit look-up and feeds a scan's entropy-coded bits to
 * the decoder. JpegBitReader::Fill pulls bytes through JpegInput into a left-aligned 64-bit
 * accumulator, drops the stuffed zero after 0xFF and stops at a marker. DecodeSlow walks the code
 * lengths against maxCode_ and valOffset_ when the look-up misses.
 */
#include "engine/filters/dct_entropy.h"

#include <algorithm>


namespace vx {

bool JpegInput::Skip(int64_t count) {
  uint8_t scratch[1024];
  while (count > 0) {
    const int64_t step = std::min<int64_t>(count, sizeof scratch);
    if (source_->ReadBytes(scratch, step) != step) return false;
    count -= step;
  }
  return true;
}

bool JpegHuffmanTable::Build(const uint8_t counts[16], const uint8_t* symbols, int symbolCount) {
  Clear();
  std::copy(symbols, symbols + symbolCount, symbols_.begin());
  int code = 0;
  int index = 0;
  maxCode_[0] = -1;
  for (int len = 1; len <= 16; ++len) {
    const int n = counts[len - 1];
    valOffset_[len] = index - code;
    // Rejects an over-full code space: three codes of length 1 give 0 + 3 > 2 and fail.
    if (n > 0 && code + n > (1 << len)) return false;
    if (len <= kLookBits) {
      for (int i = 0; i < n; ++i) {
        const int shift = kLookBits - len;
        const int first = (code + i) << shift;
        const uint16_t entry = static_cast<uint16_t>((len << 8) | symbols_[index + i]);
        // A short code fills every slot that shares its prefix: a 3-bit code covers 1 << 6 = 64
        // slots.
        std::fill(look_.begin() + first, look_.begin() + first + (1 << shift), entry);
      }
    }
    maxCode_[len] = n > 0 ? code + n - 1 : -1;
    index += n;
    // The canonical rule: the first code of the next length follows the last code of this one,
    // shifted left by one bit.
    code = (code + n) << 1;
  }
  maxCode_[17] = 0x7FFFFFFF;
  // Codes short enough to leave room for their value bits in the look-up.
  for (int i = 0; i < (1 << kLookBits); ++i) {
    const int len = look_[i] >> 8;
    if (len == 0) continue;
    const int symbol = look_[i] & 0xFF;
    const int size = symbol & 15;
    if (len + size > kLookBits) continue;
    int value = 0;
    if (size > 0) {
      value = (i >> (kLookBits - len - size)) & ((1 << size) - 1);
      // Receive-and-extend: with size 3, the bits 010 give 2, which is below 4, so the value is 2
      // - 7 = -5.
      if (value < (1 << (size - 1))) value -= (1 << size) - 1;
    }
    fastAc_[i] =
        static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | symbol << 8 | (len + size);
  }
  return true;
}

void JpegBitReader::Fill() {
  // Refills while another byte fits. After a stop, the missing bits read as zeros.
  while (nbits_ <= 56 && !stopped_) {
    int b = input_->Byte();
    if (b == 0xFF) {
      int next;
      do next = input_->Byte();
      while (next == 0xFF);
      if (next != 0) {
        // A marker (or the end of the data) ends the scan's bits.
        stopped_ = true;
        marker_ = next;
        return;
      }
    } else if (b < 0) {
      stopped_ = true;
      return;
    }
    acc_ |= static_cast<uint64_t>(b) << (56 - nbits_);
    nbits_ += 8;
  }
}

int JpegBitReader::DecodeSlow(const JpegHuffmanTable& table) {
  if (failed_) return 0;
  if (nbits_ < 16) Fill();
  for (int len = 1; len <= 16; ++len) {
    if (len > nbits_) break;
    const int32_t code = static_cast<int32_t>(acc_ >> (64 - len));
    if (table.maxCode_[len] >= 0 && code <= table.maxCode_[len]) {
      const int index = table.valOffset_[len] + code;
      // Keeps a damaged table from indexing outside symbols_.
      if (index < 0 || index > 255) break;
      Consume(len);
      return table.symbols_[index];
    }
  }
  return Fail();
}

}  // namespace vx
