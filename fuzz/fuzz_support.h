#pragma once

// Shared by the fuzz targets: bounded reading of a decoder stage with a cross-check of its
// two reading paths, and a small view of the input for taking parameters off its front.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/stream.h"
#include "engine/filters/filter_stream.h"

namespace vxfuzz {

// Takes fixed-size little-endian values off the front of the input; zero once it runs dry.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  int8_t I8() { return static_cast<int8_t>(U8()); }
  uint16_t U16() {
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  // Up to `count` of the remaining bytes.
  vx::Bytes Take(size_t count) {
    count = std::min(count, size_ - pos_);
    vx::Bytes out(data_ + pos_, data_ + pos_ + count);
    pos_ += count;
    return out;
  }
  vx::Bytes Rest() { return Take(size_ - pos_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The row-predictor parameters of the Flate and LZW decoders, as the targets take them off
// the input: int8 Predictor, int8 Colors, int8 BitsPerComponent, int16 Columns.
struct PredictorParams {
  int predictor, colors, bitsPerComponent, columns;
  static PredictorParams Read(InputReader& input) {
    PredictorParams p;
    p.predictor = input.I8();
    p.colors = input.I8();
    p.bitsPerComponent = input.I8();
    p.columns = input.I16();
    return p;
  }
};

// Up to `limit` bytes through the bulk path, in pieces of varying size.
inline vx::Bytes ReadBulk(vx::TvxStream& stage, size_t limit) {
  vx::Bytes out;
  uint8_t buffer[4096];
  for (int64_t piece = 1; out.size() < limit; piece = piece * 3 % 4093 + 1) {
    const int64_t want = std::min<int64_t>(piece, static_cast<int64_t>(limit - out.size()));
    const int64_t got = stage.ReadBytes(buffer, want);
    if (got < 0 || got > want) __builtin_trap();
    out.insert(out.end(), buffer, buffer + got);
    if (got < want) break;
  }
  return out;
}

// Up to `limit` bytes one at a time; LookChar must always foretell GetChar.
inline vx::Bytes ReadByteWise(vx::TvxStream& stage, size_t limit) {
  vx::Bytes out;
  while (out.size() < limit) {
    const int ahead = stage.LookChar();
    const int c = stage.GetChar();
    if (c != ahead || c < -1 || c > 255) __builtin_trap();
    if (c < 0) break;
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

// Whether a stage of the chain ending in `stage` stands in for a filter the engine lacks: its
// LookChar sees no data while its GetChar hands out the raw bytes, so the two reading paths
// of the chain differ by design.
inline bool HasEndOfDataStage(vx::TvxStream* stage) {
  for (int depth = 0; stage && depth < 64; ++depth) {
    if (stage->GetKind() == vx::skEOF) return true;
    auto* filter = dynamic_cast<vx::TvxFilterStream*>(stage);
    if (!filter) return false;
    stage = filter->Source();
  }
  return false;
}

// Decodes the stage twice, each after a Reset: up to `limit` bytes in bulk, and the first
// `byteWiseLimit` of them byte by byte (the slow path, so a shorter stretch); the two must
// agree. Engine exceptions are an allowed answer to bad data (the comparison is then off).
inline void CheckStage(vx::TvxStream& stage, size_t limit, size_t byteWiseLimit = 1 << 20) {
  if (HasEndOfDataStage(&stage)) {
    try {
      stage.Reset();
      ReadBulk(stage, limit);
    } catch (const vx::Exception&) {
    }
    return;
  }
  vx::Bytes bulk, single;
  try {
    stage.Reset();
    bulk = ReadBulk(stage, limit);
    stage.Reset();
    single = ReadByteWise(stage, std::min(limit, byteWiseLimit));
  } catch (const vx::Exception&) {
    return;
  }
  if (single.size() != std::min(bulk.size(), std::min(limit, byteWiseLimit)) ||
      !std::equal(single.begin(), single.end(), bulk.begin()))
    __builtin_trap();
}

// A stream object's text: `dict` entries (without << >>) and the data with its /Length.
inline std::string StreamObject(const std::string& data, const std::string& dict) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A whole file of `objects` (numbered from 1, the first the catalog) with a correct
// cross-reference table, so that the reader takes no repair path.
inline std::string PdfFile(std::span<const std::string> objects) {
  std::string out = "%PDF-1.7\n";
  std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t i = 0; i < objects.size(); ++i) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", out.size());
    xref += entry;
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t at = out.size();
  return out + xref + "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
}

}  // namespace vxfuzz
