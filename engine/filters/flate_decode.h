#pragma once

#include <cstdint>
#include <memory>

#include "engine/filters/filter_stream.h"
#include "engine/filters/flate_huffman.h"
#include "engine/filters/stream_predictor.h"

namespace vx {

// The engine's own inflater: zlib-wrapped deflate data, decoded without any library so that
// damaged data ends quietly after the last byte that could be decoded, never with an error.
//
// Input is pulled one byte at a time and never further ahead than the next code needs, so the
// stage below stands where the compressed data ends (inline images rely on that). Output is
// decoded in batches into a linear buffer that keeps the last 32 KiB in front of the new bytes,
// and handed out from there byte by byte or in bulk.
class TvxFlateDecode final : public TvxDecode, private TvxRawByteSource {
 public:
  TvxFlateDecode(TvxStream* source, int predictor, int columns, int colors, int bitsPerComponent);
  ~TvxFlateDecode() override;

  int LookChar() override;
  int GetChar() override;
  int GetRawChar() override;
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

  bool HasPredictor() const { return predictor_ != nullptr; }

  // For the owning stream's inline path: the bytes not yet handed out (decoded bytes, or the
  // rest of the predictor's row), and how far the stream has handed them out since.
  void PendingBytes(const uint8_t*& begin, const uint8_t*& end) const;
  void ConsumeTo(const uint8_t* upTo);

 private:
  struct Buffer;
  struct DynamicTables;

  int64_t ReadRawBytes(uint8_t* buffer, int64_t count) override;
  // Decodes the next batch; false when no byte could be produced.
  bool Refill();
  bool ReadBlockHeader();
  bool ReadDynamicTables();
  void CopyStored();
  void DecodeHuffman();
  void Fail();
  bool NeedBits(int n);
  int TakeBits(int n);  // -1 when the data ends first
  int DecodeSymbol(const TvxFlateHuffmanTable& table);
  bool Pending() const;

  TvxStream* source_;
  std::unique_ptr<TvxStreamPredictor> predictor_;
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<DynamicTables> dynamic_;
  const TvxFlateHuffmanTable* literals_ = nullptr;
  const TvxFlateHuffmanTable* distances_ = nullptr;
  uint64_t bits_ = 0;
  int bitCount_ = 0;
  int64_t storedRemaining_ = 0;
  bool huffmanBlock_ = false;
  bool needHeader_ = true;
  bool end_ = true;
  bool sourceEnded_ = false;
};

}  // namespace vx
