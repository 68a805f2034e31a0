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

  const TvxPDArray* encode = AsArray(dict->GetValue("Encode"));
  if (!encode) {
    for (int k = 0; k < m; ++k) encode_[k] = {0.0, size_[k] - 1.0};
  } else if (encode->GetCount() == 2 * m) {
    for (int k = 0; k < m; ++k) {
      const std::optional<double> lo = AsNumber(encode->GetItem(2 * k));
      const std::optional<double> hi = AsNumber(encode->GetItem(2 * k + 1));
      if (!lo || !hi) return;
      encode_[k] = {*lo, *hi};
    }
  }  // any other form leaves every pair (0, 0)

  for (int k = 0; k < m; ++k) {
    const double span = domain_[k].second - domain_[k].first;
    // A domain of zero width maps every input to the start of the encode range.
    inputScale_[k] = span == 0 ? 0.0 : (encode_[k].second - encode_[k].first) / span;
  }

  const TvxPDArray* decode = AsArray(dict->GetValue("Decode"));
  if (!decode) {
    decode_ = range_;
  } else if (decode->GetCount() == 2 * n) {
    for (int j = 0; j < n; ++j) {
      const std::optional<double> lo = AsNumber(decode->GetItem(2 * j));
      const std::optional<double> hi = AsNumber(decode->GetItem(2 * j + 1));
      if (!lo || !hi) return;
      decode_[j] = {*lo, *hi};
    }
  }

  build.samplesLeft -= sampleCount_;
  ReadSamples(stream, bits->GetValue());
  ok_ = true;
}

void TvxPDSampledFunction::ReadSamples(TvxPDStream* stream, int bitsPerSample) {
  const double scale = 1.0 / (std::ldexp(1.0, bitsPerSample) - 1.0);
  samples_.resize(static_cast<size_t>(sampleCount_));
  stream->Reset();
  switch (bitsPerSample) {
    case 8:
      for (double& s : samples_) s = stream->GetChar() * scale;
      break;
    case 16:
      for (double& s : samples_) {
        const int hi = stream->GetChar();
        const int lo = stream->GetChar();
        s = (hi * 256 + lo) * scale;
      }
      break;
    case 32:
      // Unsigned, like every other width: the top bit is part of the value.
      for (double& s : samples_) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(stream->GetChar());
        s = v * scale;
      }
      break;
    default: {
      // Most significant bit first, running on across samples; a byte past the end of the
      // data reads as all ones.
      uint64_t buffer = 0;
      int held = 0;
      const uint64_t mask = (uint64_t{1} << bitsPerSample) - 1;
      for (double& s : samples_) {
        while (held < bitsPerSample) {
          buffer = (buffer << 8) | static_cast<uint8_t>(stream->GetChar());
          held += 8;
        }
        held -= bitsPerSample;
        s = static_cast<double>((buffer >> held) & mask) * scale;
      }
      break;
    }
  }
  stream->GetStream()->Close();
}

void TvxPDSampledFunction::Transform(const TvxFunctionValues& input,
                                     TvxFunctionValues& output) const {
  const int m = inputCount_;
  std::array<int64_t, kMaxInputs> lower{}, upper{};
  std::array<double, kMaxInputs> fraction{};
  for (int k = 0; k < m; ++k) {
    double e = (input[k] - domain_[k].first) * inputScale_[k] + encode_[k].first;
    const double last = size_[k] - 1.0;
    if (!(e >= 0)) e = 0;  // also not-a-number
    if (e > last) e = last;
    const int64_t i0 = static_cast<int64_t>(std::floor(e));
    lower[k] = i0;
    upper[k] = i0 + 1 < size_[k] ? i0 + 1 : i0;
    fraction[k] = e - static_cast<double>(i0);
  }
  const uint32_t corners = uint32_t{1} << m;
  for (int j = 0; j < outputCount_; ++j) {
    // The corners are reduced input by input, input 0 first: pairs of neighbours combine as
    // soon as both are known, so a stack of m + 1 partial values replaces a buffer of 2^m.
    std::array<double, kMaxInputs + 1> partial{};
    std::array<int, kMaxInputs + 1> level{};
    int top = 0;
    for (uint32_t c = 0; c < corners; ++c) {
      int64_t at = j;
      for (int k = 0; k < m; ++k) at += ((c >> k) & 1 ? upper[k] : lower[k]) * stride_[k];
      double v = samples_[static_cast<size_t>(at)];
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
    double y = decode_[j].first + s * (decode_[j].second - decode_[j].first);
    const auto [lo, hi] = range_[j];
    if (y < lo) y = lo;
    if (y > hi) y = hi;
    output[j] = y;
  }
}

}  // namespace vx
