// Decoding A4 pages at 300 dpi (2480 x 3508 pixels) coded as Group 4 fax data: a page of
// text-like strokes and a page of random noise (the worst case: a colour change at every
// other pixel). The pages are coded here by a small Group 4 encoder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/filters/ccitt_codes.h"
#include "engine/filters/ccitt_stream.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr size_t kStride = (kWidth + 7) / 8;

using Raster = std::vector<uint8_t>;  // packed rows, 1 = black

void SetBlack(Raster& r, int x, int y) {
  r[y * kStride + (x >> 3)] |= 0x80 >> (x & 7);
}
bool IsBlack(const Raster& r, int x, int y) {
  return (r[y * kStride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// Lines of "words" made of glyph-sized boxes of vertical and horizontal strokes.
Raster TextPage() {
  Raster r(kStride * kHeight, 0);
  std::mt19937 rng(1);
  for (int top = 150; top + 40 < kHeight - 150; top += 50) {
    int x = 150;
    while (x < kWidth - 200) {
      const int glyphs = 2 + static_cast<int>(rng() % 8);
      for (int g = 0; g < glyphs; ++g) {
        const int w = 14 + static_cast<int>(rng() % 10);
        for (int s = 0; s < 3; ++s) {
          const bool vertical = rng() % 2;
          const int at = static_cast<int>(rng() % (vertical ? w - 3 : 25));
          for (int y = 0; y < 28; ++y)
            for (int dx = 0; dx < w; ++dx)
              if (vertical ? (dx >= at && dx < at + 3) : (y >= at && y < at + 3))
                SetBlack(r, x + dx, top + y);
        }
        x += w + 4;
      }
      x += 18;
    }
  }
  return r;
}

Raster NoisePage() {
  Raster r(kStride * kHeight);
  std::mt19937 rng(2);
  for (auto& b : r) b = static_cast<uint8_t>(rng());
  return r;
}

class BitWriter {
 public:
  void Put(std::string_view bits) {
    for (char c : bits) {
      acc_ = (acc_ << 1) | (c == '1');
      if (++n_ == 8) {
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = n_ = 0;
      }
    }
  }
  std::vector<uint8_t> Finish() {
    while (n_ != 0) Put("0");
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  unsigned acc_ = 0;
  int n_ = 0;
};

std::string_view CodeFor(std::span<const vx::ccitt::CodeWord> list, int value) {
  for (const auto& c : list)
    if (c.value == value) return c.bits;
  std::abort();
}

void PutRun(BitWriter& w, bool black, int run) {
  const auto& codes = black ? std::span<const vx::ccitt::CodeWord>(vx::ccitt::kBlackCodes)
                            : std::span<const vx::ccitt::CodeWord>(vx::ccitt::kWhiteCodes);
  while (run >= 64) {
    const int makeUp = std::min(run / 64 * 64, 2560);
    w.Put(makeUp >= 1792 ? CodeFor(vx::ccitt::kExtendedMakeUpCodes, makeUp)
                         : CodeFor(codes, makeUp));
    run -= makeUp;
  }
  w.Put(CodeFor(codes, run));
}

// Changing elements of a row: entry 0 is 0, entry i starts run i (odd runs black), the last
// entry is the width.
std::vector<int> Changes(const Raster& r, int y) {
  std::vector<int> c{0};
  bool black = false;
  for (int x = 0; x < kWidth; ++x) {
    if (IsBlack(r, x, y) != black) {
      black = !black;
      c.push_back(x);
    }
  }
  c.push_back(kWidth);
  return c;
}

// The first changing element of `line` after `from` (or at it when `start`) whose colour is
// `black`, as an index; the end entry when there is none. `cursor` only moves forward, past
// entries that lie before every later `from`.
size_t Find(const std::vector<int>& line, size_t& cursor, int from, bool start, bool black) {
  const size_t last = line.size() - 1;
  while (cursor < last && !(line[cursor] > from || (start && line[cursor] == from))) ++cursor;
  size_t i = cursor;
  if (i < last && (i % 2 == 1) != black) ++i;
  return std::min(i, last);
}

std::vector<uint8_t> EncodeG4(const Raster& r) {
  BitWriter w;
  std::vector<int> ref{0, kWidth};
  for (int y = 0; y < kHeight; ++y) {
    const std::vector<int> cur = Changes(r, y);
    int a0 = 0;
    bool black = false, start = true;
    size_t curCursor = 1, refCursor = 1;
    while (a0 < kWidth) {
      const size_t i1 = Find(cur, curCursor, a0, start, !black);
      const int a1 = cur[i1];
      const size_t j1 = Find(ref, refCursor, a0, start, !black);
      const int b1 = ref[j1];
      const int b2 = ref[std::min(j1 + 1, ref.size() - 1)];
      if (b2 < a1) {
        w.Put(CodeFor(vx::ccitt::kModeCodes, vx::ccitt::kPass));
        a0 = b2;
      } else if (std::abs(a1 - b1) <= 3) {
        static constexpr vx::ccitt::Mode kLeft[] = {vx::ccitt::kVertical0, vx::ccitt::kVerticalL1,
                                                    vx::ccitt::kVerticalL2, vx::ccitt::kVerticalL3};
        const int d = a1 - b1;
        w.Put(CodeFor(vx::ccitt::kModeCodes, d >= 0 ? vx::ccitt::kVertical0 + d : kLeft[-d]));
        a0 = a1;
        black = !black;
      } else {
        const int a2 = cur[std::min(i1 + 1, cur.size() - 1)];
        w.Put(CodeFor(vx::ccitt::kModeCodes, vx::ccitt::kHorizontal));
        PutRun(w, black, a1 - a0);
        PutRun(w, !black, a2 - a1);
        a0 = a2;
      }
      start = false;
    }
    ref = cur;
  }
  w.Put("000000000001000000000001");
  return w.Finish();
}

struct Page {
  Raster raster;
  std::vector<uint8_t> coded;
};

// Codes the page and checks that the decoder gives it back, so the figures measure real work.
Page MakePage(Raster raster) {
  Page page{std::move(raster), {}};
  page.coded = EncodeG4(page.raster);
  auto source = vx::TvxMemoryStream::FromBytes(page.coded);
  vx::TvxCCITTStream s(source, -1, false, false, kWidth, kHeight, true, true);
  s.Reset();
  vx::Bytes decoded = s.ReadAll();
  for (size_t i = kStride - 1; i < decoded.size(); i += kStride) decoded[i] &= 0x00;
  Raster expected = page.raster;
  for (size_t i = kStride - 1; i < expected.size(); i += kStride) expected[i] &= 0x00;
  if (decoded != expected) {
    std::fprintf(stderr, "bench_ccitt: the decoded page differs from the coded one\n");
    std::abort();
  }
  return page;
}

const Page& Text() {
  static const Page page = MakePage(TextPage());
  return page;
}

const Page& Noise() {
  static const Page page = MakePage(NoisePage());
  return page;
}

void Report(benchmark::State& state, const Page& page) {
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["coded KiB"] = static_cast<double>(page.coded.size()) / 1024;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kStride) * kHeight);
}

void DecodeBulk(benchmark::State& state, const Page& page) {
  auto source = vx::TvxMemoryStream::FromBytes(page.coded);
  vx::TvxCCITTStream s(source, -1, false, false, kWidth, kHeight, true, false);
  std::vector<uint8_t> out(kStride * kHeight);
  for (auto _ : state) {
    s.Reset();
    benchmark::DoNotOptimize(s.ReadBytes(out.data(), static_cast<int64_t>(out.size())));
  }
  Report(state, page);
}

void BM_G4TextPage(benchmark::State& state) {
  DecodeBulk(state, Text());
}
void BM_G4NoisePage(benchmark::State& state) {
  DecodeBulk(state, Noise());
}

// The same text page pulled one byte at a time.
void BM_G4TextPageGetChar(benchmark::State& state) {
  const Page& page = Text();
  auto source = vx::TvxMemoryStream::FromBytes(page.coded);
  vx::TvxCCITTStream s(source, -1, false, false, kWidth, kHeight, true, false);
  for (auto _ : state) {
    s.Reset();
    uint64_t sum = 0;
    for (int c; (c = s.GetChar()) >= 0;) sum += static_cast<unsigned>(c);
    benchmark::DoNotOptimize(sum);
  }
  Report(state, page);
}

BENCHMARK(BM_G4TextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4TextPageGetChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4NoisePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
