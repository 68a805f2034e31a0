#include <algorithm>
#include <cmath>

#include "engine/model/typed_access.h"
#include "engine/render/function_kinds.h"
#include "engine/render/render_diagnostics.h"

namespace vx {

TvxPDSampledFunction::TvxPDSampledFunction(TvxPDBaseObject* obj, const TvxPDDictionary* dict,
                                           TvxFunctionBuild& build) {
  TvxPDStream* stream = AsStream(obj);
  if (!ReadDomainAndRange(dict) || !hasRange_ || inputCount_ > kMaxInputs || !stream) return;
  const int m = inputCount_;
  const int n = outputCount_;

  const TvxPDArray* size = AsArray(dict->GetValue("Size"));
  if (!size || size->GetCount() != m) return;
  for (int k = 0; k < m; ++k) {
    const TvxPDInteger* s = AsInteger(size->GetItem(k));
    // An empty dimension leaves nothing to interpolate between.
    if (!s || s->GetValue() < 1) return;
    size_[k] = s->GetValue();
  }

  // The strides and the sample count, refused before they pass the budget (which also keeps
  // every product below overflow).
  const int64_t budget = build.samplesLeft;
  int64_t count = n;
  for (int k = 0; k < m; ++k) {
    stride_[k] = count;
    if (count != 0 && size_[k] > budget / count)
      count = budget + 1;
    else
      count *= size_[k];
  }
  if (count > budget) {
    NoteSkipped(dict->GetDocument(), obj, "sampled function skipped: too many samples");
    return;
  }
  sampleCount_ = count;

  const TvxPDInteger* bits = AsInteger(dict->GetValue("BitsPerSample"));
  if (!bits || bits->GetValue() < 1 || bits->GetValue() > 32) return;

  // /Encode and /Decode of exactly `count` pairs are read (false for a non-number in them);
  // any other form or length leaves every pair (0, 0).
  auto readPairs = [](const TvxPDArray* array, int count, Pairs& pairs) {
    if (array->GetCount() != 2 * count) return true;
    for (int k = 0; k < count; ++k) {
      const std::optional<double> lo = AsNumber(array->GetItem(2 * k));
      const std::optional<double> hi = AsNumber(array->GetItem(2 * k + 1));
      if (!lo || !hi) return false;
      pairs[k] = {*lo, *hi};
    }
    return true;
  };

  const TvxPDArray* encode = AsArray(dict->GetValue("Encode"));
  if (!encode) {
    for (int k = 0; k < m; ++k) encode_[k] = {0.0, size_[k] - 1.0};
  } else if (!readPairs(encode, m, encode_)) {
    return;
  }

  for (int k = 0; k < m; ++k) {
    const double span = domain_[k].second - domain_[k].first;
    // A domain of zero width maps every input to the start of the encode range.
    inputScale_[k] = span == 0 ? 0.0 : (encode_[k].second - encode_[k].first) / span;
  }

  const TvxPDArray* decode = AsArray(dict->GetValue("Decode"));
  if (!decode) {
    decode_ = range_;
  } else if (!readPairs(decode, n, decode_)) {
    return;
  }

  build.samplesLeft -= sampleCount_;
  ReadSamples(stream, bits->GetValue());
  ok_ = true;
}

void TvxPDSampledFunction::ReadSamples(TvxPDStream* stream, int bitsPerSample) {
  const double scale = 1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0);
  stream->Reset();
  bool ended = false;
  auto nextByte = [&] {
    const int c = stream->GetChar();
    ended = ended || c < 0;
    return c;
  };
  uint64_t buffer = 0;
  int held = 0;
  const uint64_t mask = (uint64_t{1} << bitsPerSample) - 1;
  auto nextSample = [&]() -> double {
    switch (bitsPerSample) {
      case 8:
        return nextByte() * scale;
      case 16: {
        const int hi = nextByte();
        const int lo = nextByte();
        return (hi * 256 + lo) * scale;
      }
      case 32: {
        // Unsigned, like every other width: the top bit is part of the value.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(nextByte());
        return v * scale;
      }
      default:
        // Most significant bit first, running on across samples; a byte past the end of the
        // data (-1) gives eight 1 bits.
        while (held < bitsPerSample) {
          buffer = (buffer << 8) | static_cast<uint8_t>(nextByte());
          held += 8;
        }
        held -= bitsPerSample;
        return static_cast<double>((buffer >> held) & mask) * scale;
    }
  };
  samples_.reserve(static_cast<size_t>(std::min<int64_t>(sampleCount_, 1 << 16)));
  for (int64_t i = 0; i < sampleCount_ && !ended; ++i) samples_.push_back(nextSample());
  // Once the data have ended every byte reads the same, so every sample after the one that
  // met the end has one value: the table keeps what the data hold and that value.
  if (ended) tail_ = nextSample();
  stream->GetStream()->Close();
}

void TvxPDSampledFunction::Transform(const TvxFunctionValues& input,
                                     TvxFunctionValues& output) const {
  // Inputs that fall on a sample (fraction 0, also every input of a dimension of size 1)
  // take their lower index only: (1 - 0) a + 0 b is exactly a, so leaving them out of the
  // reduction changes no bit and halves the corners for each.
  std::array<int64_t, kMaxInputs> step{};  // upper - lower index, times the stride
  std::array<double, kMaxInputs> fraction{};
  int64_t base = 0;
  int active = 0;
  for (int k = 0; k < inputCount_; ++k) {
    double e = (input[k] - domain_[k].first) * inputScale_[k] + encode_[k].first;
    const double last = size_[k] - 1.0;
    if (!(e >= 0)) e = 0;  // also not-a-number
    if (e > last) e = last;
    const int64_t i0 = static_cast<int64_t>(std::floor(e));
    const double f = e - static_cast<double>(i0);
    base += i0 * stride_[k];
    if (f != 0 && i0 + 1 < size_[k]) {
      step[active] = stride_[k];
      fraction[active] = f;
      ++active;
    }
  }
  const uint32_t corners = uint32_t{1} << active;
  const auto held = static_cast<int64_t>(samples_.size());
  for (int j = 0; j < outputCount_; ++j) {
    // The corners are reduced input by input, the first input first: pairs of neighbours
    // combine as soon as both are known, so a stack of partial values replaces a buffer of
    // all corners.
    std::array<double, kMaxInputs + 1> partial{};
    std::array<int, kMaxInputs + 1> level{};
    int top = 0;
    for (uint32_t c = 0; c < corners; ++c) {
      int64_t at = base + j;
      for (int k = 0; k < active; ++k)
        if ((c >> k) & 1) at += step[k];
      double v = at < held ? samples_[static_cast<size_t>(at)] : tail_;
      int lv = 0;
      while (top > 0 && level[top - 1] == lv) {
        const double f = fraction[lv];
        v = (1 - f) * partial[top - 1] + f * v;
        --top;
        ++lv;
      }
      partial[top] = v;
      level[top] = lv;
      ++top;
    }
    const double s = partial[0];
    output[j] = ClipToRange(decode_[j].first + s * (decode_[j].second - decode_[j].first), j);
  }
}

}  // namespace vx
