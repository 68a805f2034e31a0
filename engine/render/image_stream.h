#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/object.h"

namespace vx {

class TvxStream;

// Reads an image's decoded data row by row into one byte per sample, left to right, the
// samples of a pixel adjacent. Rows are taken from the source in bulk and unpacked per depth:
// 1, 2 and 4 bits give their sample values, 8 bits are copied and 16 bits keep their high
// byte. Every row starts on a byte boundary. Data that ends early reads as bytes of 255, so
// a short image is padded (each padded sample is 2^bits - 1).
class TvxPDImageStream : public TvxObject {
 public:
  // `source` is not owned. `bitsPerComponent` must be 1, 2, 4, 8 or 16 and the row must fit
  // in memory; the caller checks both.
  TvxPDImageStream(TvxStream* source, int32_t width, int32_t componentCount,
                   int32_t bitsPerComponent);

  // Starts the data over from its first byte.
  void Reset();
  // The next row: SampleCount() bytes, valid until the next call. With 1 bit per sample
  // the buffer also holds the spare samples of the last byte (up to a multiple of 8).
  const uint8_t* GetLine();
  // Skips one row without unpacking it.
  void SkipLine();
  // The next row as stored, RowBytes() bytes (padded), valid until the next call.
  const uint8_t* GetPackedLine();

  int64_t SampleCount() const { return sampleCount_; }
  int64_t RowBytes() const { return rowBytes_; }

 private:
  // Reads one packed row, padding what the data lack with 0xFF.
  void ReadPacked();

  TvxStream* source_;
  int32_t bits_;
  int64_t sampleCount_;
  int64_t rowBytes_;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> row_;
};

}  // namespace vx
