// Simple fonts: making a font from its dictionary (encoding, differences, widths), decoding
// the codes of shown strings, and the glyph-list lookups construction rests on.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/fonts/font.h"
#include "engine/fonts/font_tables.h"
#include "engine/model/containers.h"

namespace {

using namespace vx;

// Builds a Type1 font dictionary with a WinAnsi base encoding whose Differences rename codes 128
// to 135 to the eight listed glyphs. With widths it also gets FirstChar 32, LastChar 255 and 224
// widths.
std::unique_ptr<TvxPDDictionary> MakeFontDict(const char* baseFont, bool widths) {
  auto dict = std::make_unique<TvxPDDictionary>();
  dict->Add("Type", std::make_unique<TvxPDName>("Font"));
  dict->Add("Subtype", std::make_unique<TvxPDName>("Type1"));
  dict->Add("BaseFont", std::make_unique<TvxPDName>(baseFont));
  auto enc = std::make_unique<TvxPDDictionary>();
  enc->Add("BaseEncoding", std::make_unique<TvxPDName>("WinAnsiEncoding"));
  auto diffs = std::make_unique<TvxPDArray>();
  diffs->Add(std::make_unique<TvxPDInteger>(128));
  for (const char* n : {"alpha", "beta", "gamma", "delta", "Euro", "fi", "fl", "bullet"})
    diffs->Add(std::make_unique<TvxPDName>(n));
  enc->Add("Differences", std::move(diffs));
  dict->Add("Encoding", std::move(enc));
  if (widths) {
    dict->Add("FirstChar", std::make_unique<TvxPDInteger>(32));
    dict->Add("LastChar", std::make_unique<TvxPDInteger>(255));
    auto w = std::make_unique<TvxPDArray>();
    // The width of code i is 400 + i, so code 65 gets 465.
    for (int i = 32; i < 256; ++i) w->Add(std::make_unique<TvxPDInteger>(400 + i));
    dict->Add("Widths", std::move(w));
  }
  return dict;
}

void BM_CreateSimpleFont(benchmark::State& state) {
  // Argument 0 builds "Foo" with its own /Widths; argument 1 builds Helvetica without them. The
  // label names where the widths come from.
  const auto dict = MakeFontDict(state.range(0) ? "Helvetica" : "Foo", state.range(0) == 0);
  for (auto _ : state) {
    auto font = TvxPDFont::CreateFont(nullptr, nullptr, "F1", dict.get());
    benchmark::DoNotOptimize(font.get());
  }
  state.SetLabel(state.range(0) ? "standard metrics" : "/Widths");
}
BENCHMARK(BM_CreateSimpleFont)->Arg(0)->Arg(1);

void BM_DecodeChar(benchmark::State& state) {
  const auto dict = MakeFontDict(state.range(0) ? "ZapfDingbats" : "Helvetica", false);
  // The font is created once, outside the loop, so only decoding is timed.
  auto font = TvxPDFont::CreateFont(nullptr, nullptr, "F1", dict.get());
  std::string text(4096, ' ');
  // 4096 bytes cycling through codes 32 to 255; for example, index 224 wraps back to 32.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(32 + i % 224);
  TvxDecodedChar d;
  for (auto _ : state) {
    uint32_t sum = 0;
    // Advances by the byte count the last decode reported, so the loop steps by whatever code
    // length the font gives.
    for (size_t i = 0; i < text.size(); i += static_cast<size_t>(d.byteCount)) {
      font->DecodeChar(text, i, d);
      sum += d.code;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  state.SetLabel(state.range(0) ? "ZapfDingbats" : "Helvetica");
}
BENCHMARK(BM_DecodeChar)->Arg(0)->Arg(1);

void BM_LookupGlyphUnicode(benchmark::State& state) {
  const TvxEncodingTable& table = GetEncodingTable(TvxEncodingId::WinAnsi);
  for (auto _ : state) {
    uint32_t sum = 0;
    // Looks up every name the table yields; each pass is counted as 256 items.
    for (std::string_view name : table) sum += LookupGlyphUnicode(name, false);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_LookupGlyphUnicode);

}  // namespace

BENCHMARK_MAIN();
