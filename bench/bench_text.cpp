// Glyph outlines for a page of text: 5 000 glyphs through one font processor, as the image
// device draws a page (a new processor per page, so each iteration opens the face once).
// The installed-font case draws the same page through the graphics layer's installed fonts, one
// character per call as the device draws text of fonts not embedded.
// Fonts: DejaVu Sans (0.7 MB), the same program padded to 5 MB (FreeType ignores the tail;
// time per glyph must not depend on it) and Nimbus Sans (CFF). The baseline opens a face from
// a fresh copy of the program for every glyph, the way a processor without a face cache would.
#include <benchmark/benchmark.h>
#include <ft2build.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/devices/glyph_outline.h"
#include "engine/fonts/font.h"
#include "engine/fonts/font_processor.h"
#include "engine/model/document.h"
#include "platform/graphics/fonts.h"
#include "tests/model/pdf_builder.h"

namespace {

constexpr int kGlyphsPerPage = 5000;
const char16_t kText[] =
    u"The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS, "
    u"0123456789 (sphinx of black quartz, judge my vow!) - Waltz, nymph, for quick jigs vex Bud.";

vx::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return vx::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

vx::Bytes Font(int which) {
  switch (which) {
    case 0:
      return ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    case 1: {
      vx::Bytes b = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
      b.resize(5 << 20, 0);
      return b;
    }
    default:
      return ReadFile("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  }
}

const char* FontLabel(int which) {
  return which == 0 ? "DejaVuSans 0.7MB" : which == 1 ? "DejaVuSans padded 5MB" : "NimbusSans CFF";
}

void Sum(void* data, const vx::TvxPointsList& points, bool, double, double, bool) {
  *static_cast<double*>(data) += points.empty() ? 0 : points[1];
}

void BM_PageThroughProcessor(benchmark::State& state) {
  const auto program = std::make_shared<const vx::Bytes>(Font(static_cast<int>(state.range(0))));
  if (program->empty()) {
    state.SkipWithError("font not installed");
    return;
  }
  const size_t textLength = std::size(kText) - 1;
  for (auto _ : state) {
    uint8_t error = 0;
    vx::TvxFontProcessor processor(program, error);
    double sum = 0, x = 0, y = 0;
    for (int i = 0; i < kGlyphsPerPage; ++i) {
      const std::u16string_view code(&kText[i % textLength], 1);
      processor.DrawGlyph(code, 50, x, y, true, &sum, Sum, vx::TvxGlyphMode::ByCode);
      if (x > 5000) x = 0;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(FontLabel(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * kGlyphsPerPage);
}
BENCHMARK(BM_PageThroughProcessor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The embedded-font case through the device's glyph step (mode choice, path, scaling to 12 pt,
// built glyphs kept as the device keeps them).
void BM_PageIntoPaths(benchmark::State& state) {
  const auto program = std::make_shared<const vx::Bytes>(Font(static_cast<int>(state.range(0))));
  const size_t textLength = std::size(kText) - 1;
  struct TrueTypeFont : vx::TvxPDFont {
    TrueTypeFont() : TvxPDFont(nullptr, nullptr, nullptr, "F1", "Bench", vx::fkTrueType) {}
  } font;
  vx::gfx::Path glyph;
  for (auto _ : state) {
    uint8_t error = 0;
    vx::TvxFontProcessor processor(program, error);
    vx::TvxGlyphPathCache kept;
    size_t points = 0;
    for (int i = 0; i < kGlyphsPerPage; ++i) {
      vx::DrawFontGlyph(processor, font, kText[i % textLength], "", 12, glyph, &kept);
      points += glyph.PointCount();
    }
    benchmark::DoNotOptimize(points);
  }
  state.SetLabel(FontLabel(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * kGlyphsPerPage);
}
BENCHMARK(BM_PageIntoPaths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PageThroughInstalledFont(benchmark::State& state) {
  const vx::gfx::FontFamily family("DejaVu Sans");
  const size_t textLength = std::size(kText) - 1;
  vx::gfx::Path glyph;
  for (auto _ : state) {
    size_t points = 0;
    for (int i = 0; i < kGlyphsPerPage; ++i) {
      glyph.Reset();
      const char32_t c = kText[i % textLength];
      vx::gfx::AddString(glyph, std::u32string_view(&c, 1), family, vx::gfx::kFontRegular, 12,
                         {0, 0});
      points += glyph.PointCount();
    }
    benchmark::DoNotOptimize(points);
  }
  state.SetLabel("DejaVu Sans installed");
  state.SetItemsProcessed(state.iterations() * kGlyphsPerPage);
}
BENCHMARK(BM_PageThroughInstalledFont)->Unit(benchmark::kMillisecond);

// A one-page PDF showing 5 000 glyphs (50 lines of 100) in font F1: the program embedded
// uncompressed when given, else Helvetica not embedded.
std::string TextPage(const vx::Bytes& program) {
  std::string content = "BT /F1 9 Tf 20 800 Td 11 TL\n";
  const size_t textLength = std::size(kText) - 1;
  for (int line = 0, k = 0; line < 50; ++line) {
    content += "(";
    for (int i = 0; i < 100; ++i, ++k) {
      const char c = static_cast<char>(kText[k % textLength]);
      if (c == '(' || c == ')' || c == '\\') content += '\\';
      content += c;
    }
    content += ") Tj T*\n";
  }
  content += "ET";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  if (program.empty()) {
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  } else {
    std::string widths;
    for (int c = 32; c < 127; ++c) widths += "600 ";
    objects.push_back(
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /Encoding /WinAnsiEncoding "
        "/FirstChar 32 /LastChar 126 /Widths [" +
        widths + "] /FontDescriptor 6 0 R >>");
    objects.push_back(
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontFile2 7 0 R >>");
    objects.push_back("<< /Length " + std::to_string(program.size()) + " >>\nstream\n" +
                      std::string(program.begin(), program.end()) + "\nendstream");
  }
  vxtest::PdfBuilder pdf;
  for (size_t i = 0; i < objects.size(); ++i) pdf.Obj(static_cast<int>(i + 1), objects[i]);
  return pdf.Finish(pdf.Table(static_cast<int>(objects.size() + 1), "/Root 1 0 R"));
}

// The whole page recorded by the image device, as each page of a conversion is: a new device
// (and so a new processor) per page; the document and its parsed font stay.
void BM_RecordTextPage(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const vx::Bytes program = which < 2 ? Font(which) : vx::Bytes{};
  vx::TvxPDDocument doc;
  doc.Load(std::make_shared<vx::TMemoryStream>(TextPage(program)));
  for (auto _ : state) {
    auto metafile = doc.RecordPage(1, 72, 72, 0, true, false);
    benchmark::DoNotOptimize(metafile);
  }
  state.SetLabel(which < 2 ? FontLabel(which) : "Helvetica not embedded");
  state.SetItemsProcessed(state.iterations() * kGlyphsPerPage);
}
BENCHMARK(BM_RecordTextPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

int Count(const FT_Vector*, void* user) {
  return ++*static_cast<int*>(user), 0;
}
int Count2(const FT_Vector*, const FT_Vector*, void* user) {
  return ++*static_cast<int*>(user), 0;
}
int Count3(const FT_Vector*, const FT_Vector*, const FT_Vector*, void* user) {
  return ++*static_cast<int*>(user), 0;
}

// A face opened from a fresh copy of the program for every glyph; 500 glyphs per iteration.
void BM_FacePerGlyphBaseline(benchmark::State& state) {
  const vx::Bytes program = Font(static_cast<int>(state.range(0)));
  FT_Library library = nullptr;
  FT_Init_FreeType(&library);
  const FT_Outline_Funcs funcs = {Count, Count, Count2, Count3, 0, 0};
  const size_t textLength = std::size(kText) - 1;
  constexpr int kGlyphs = 500;
  for (auto _ : state) {
    int segments = 0;
    for (int i = 0; i < kGlyphs; ++i) {
      vx::Bytes copy = program;
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(library, copy.data(), static_cast<FT_Long>(copy.size()), 0, &face))
        continue;
      FT_Set_Char_Size(face, 50 * 64, 50 * 64, 72, 72);
      const FT_UInt glyph = FT_Get_Char_Index(face, kText[i % textLength]);
      if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) == 0)
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &segments);
      FT_Done_Face(face);
    }
    benchmark::DoNotOptimize(segments);
  }
  FT_Done_FreeType(library);
  state.SetLabel(FontLabel(static_cast<int>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_FacePerGlyphBaseline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
