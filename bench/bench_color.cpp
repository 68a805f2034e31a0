// Colour conversion per pixel, as images use it: a 4000 x 3000 image's worth of pixels through
// GetRGB in each costly space. Samples are 8-bit and decoded as the image colour map does.
// "noise" gives every pixel random samples (the memo caches mostly miss); "smooth" is a
// gradient with a little noise, closer to photographs and scans.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/memory_stream.h"
#include "engine/model/containers.h"
#include "engine/render/color_space.h"

namespace {

using namespace vx;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
// Only kRows × kWidth pixels are generated; ConvertImage reads row y % kRows, so a 3000-row image
// costs 64 rows of memory.
constexpr int kRows = 64;  // distinct rows, repeated down the image

PDObjectPtr Name(const char* s) {
  return std::make_unique<TvxPDName>(s);
}
PDObjectPtr Int(int v) {
  return std::make_unique<TvxPDInteger>(v);
}
PDObjectPtr Numbers(std::initializer_list<double> values) {
  auto a = std::make_unique<TvxPDArray>();
  for (double v : values) a->Add(std::make_unique<TvxPDReal>(v));
  return a;
}
PDObjectPtr MakeStream(std::unique_ptr<TvxPDDictionary> dict, Bytes data) {
  return std::make_unique<TvxPDStream>(TvxMemoryStream::FromBytes(std::move(data)),
                                       std::move(dict));
}

// The colour-space arrays, kept alive for the spaces that point into them.
struct Spaces {
  std::vector<PDObjectPtr> arrays;
  TvxColorSpaceRef Add(std::vector<PDObjectPtr> items) {
    auto a = std::make_unique<TvxPDArray>();
    for (auto& item : items) a->Add(std::move(item));
    // CreateColorSpace gets the array by raw pointer before the unique_ptr is moved into arrays;
    // moving the pointer leaves the array at the same address, so the space keeps pointing at it.
    TvxColorSpaceRef space = TvxPDColorSpace::CreateColorSpace(a.get());
    arrays.push_back(std::move(a));
    return space;
  }
};

Spaces& Store() {
  // A single static store, so the arrays outlive every benchmark that uses their spaces.
  static Spaces spaces;
  return spaces;
}

TvxColorSpaceRef MakeSpace(const std::string& kind) {
  std::vector<PDObjectPtr> items;
  // DeviceCMYK is the shared device space and needs no array; every other kind is built as a
  // colour-space array in the store.
  if (kind == "DeviceCMYK") return DeviceCMYKSpace();
  if (kind == "Lab") {
    auto dict = std::make_unique<TvxPDDictionary>();
    dict->Add("WhitePoint", Numbers({0.9505, 1, 1.089}));
    items.push_back(Name("Lab"));
    items.push_back(std::move(dict));
  } else if (kind == "ICCBased4") {
    auto dict = std::make_unique<TvxPDDictionary>();
    dict->Add("N", Int(4));
    items.push_back(Name("ICCBased"));
    items.push_back(MakeStream(std::move(dict), Bytes(100, 0)));
  } else if (kind == "Indexed") {
    std::string table;
    // 768 bytes: three per index for indices 0 to 255, matching the hival of 255 below.
    for (int i = 0; i < 256 * 3; ++i) table += static_cast<char>(i * 37);
    items.push_back(Name("Indexed"));
    items.push_back(Name("DeviceRGB"));
    items.push_back(Int(255));
    items.push_back(std::make_unique<TvxPDString>(table, false));
  } else if (kind == "Separation") {
    auto dict = std::make_unique<TvxPDDictionary>();
    dict->Add("FunctionType", Int(0));
    dict->Add("Domain", Numbers({0, 1}));
    // A sampled function with one input and four outputs (eight Range numbers), 256 samples of 8
    // bits each.
    dict->Add("Range", Numbers({0, 1, 0, 1, 0, 1, 0, 1}));
    auto size = std::make_unique<TvxPDArray>();
    size->Add(Int(256));
    dict->Add("Size", std::move(size));
    dict->Add("BitsPerSample", Int(8));
    Bytes samples;
    for (int i = 0; i < 256; ++i)
      for (int j = 0; j < 4; ++j) samples.push_back(static_cast<uint8_t>(i * (j + 1) / 4));
    items.push_back(Name("Separation"));
    items.push_back(Name("Spot"));
    items.push_back(Name("DeviceCMYK"));
    items.push_back(MakeStream(std::move(dict), std::move(samples)));
  }
  return Store().Add(std::move(items));
}

// kRows rows of 8-bit samples, n per pixel, and the decode table of each component (what
// the image colour map builds).
struct Image {
  int n = 0;
  std::vector<uint8_t> samples;
  std::vector<std::array<int32_t, 256>> decode;
};

Image MakeImage(const TvxPDColorSpace& space, bool smooth) {
  Image image;
  image.n = space.GetComponentCount();
  TvxDecodeValues low{}, range{};
  space.GetDefaultRanges(low, range, 255);
  image.decode.resize(static_cast<size_t>(image.n));
  for (int i = 0; i < image.n; ++i)
    for (int v = 0; v < 256; ++v) image.decode[i][v] = DoubleToFixed(low[i] + v / 255.0 * range[i]);
  uint32_t seed = 12345;
  // Fixed-seed linear congruential generator; the top 8 bits give 0 to 255, and every run sees the
  // same samples.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int i = 0; i < image.n; ++i)
        image.samples.push_back(static_cast<uint8_t>(
            smooth ? (x * 255 / kWidth + y * (i + 1) + static_cast<int>(next() % 4)) % 256
                   : next()));
  return image;
}

void ConvertImage(benchmark::State& state, const std::string& kind, bool smooth) {
  const TvxColorSpaceRef space = MakeSpace(kind);
  if (!space) {
    state.SkipWithError("no space");
    return;
  }
  const Image image = MakeImage(*space, smooth);
  // n bytes per pixel: 16 000 bytes per row for a four-component space.
  const size_t rowBytes = static_cast<size_t>(kWidth) * image.n;
  for (auto _ : state) {
    int64_t sum = 0;
    TvxColorComponents color{};
    TvxRGB rgb;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* row = &image.samples[static_cast<size_t>(y % kRows) * rowBytes];
      for (int x = 0; x < kWidth; ++x) {
        for (int i = 0; i < image.n; ++i) color[i] = image.decode[i][row[x * image.n + i]];
        space->GetRGB(color, rgb);
        // Summing the channels keeps the conversions from being optimised away.
        sum += rgb[0] + rgb[1] + rgb[2];
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  // 12 000 000 pixels per iteration.
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}

void RegisterAll() {
  for (const char* kind : {"DeviceCMYK", "Lab", "ICCBased4", "Indexed", "Separation"}) {
    for (bool smooth : {false, true}) {
      // Ten benchmarks (five kinds, noise and smooth), each fixed at two iterations over a full
      // image.
      benchmark::RegisterBenchmark(
          (std::string("ConvertImage/") + kind + (smooth ? "/smooth" : "/noise")).c_str(),
          [kind, smooth](benchmark::State& s) { ConvertImage(s, kind, smooth); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2);
    }
  }
  // The CMYK interpolation alone, without the memo: what a miss costs.
  benchmark::RegisterBenchmark("CMYKInterpolation/uncached", [](benchmark::State& state) {
    // Only the kRows × kWidth generated pixels, 256 000, each passed straight to ComputeRGB.
    const Image image = MakeImage(*DeviceCMYKSpace(), false);
    for (auto _ : state) {
      int64_t sum = 0;
      TvxColorComponents color{};
      TvxRGB rgb;
      for (size_t p = 0; p < image.samples.size(); p += 4) {
        for (int i = 0; i < 4; ++i) color[i] = image.decode[i][image.samples[p + i]];
        TvxPDDeviceCMYKColorSpace::ComputeRGB(color, rgb);
        sum += rgb[0];
      }
      benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(image.samples.size() / 4));
  });
}

// The comma expression runs RegisterAll while the file's globals are initialised, so the
// benchmarks exist without a call from main.
const bool registered = (RegisterAll(), true);

}  // namespace

BENCHMARK_MAIN();
