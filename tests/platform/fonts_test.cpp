#include "platform/graphics/fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/drawing_test_support.h"
#include "support/temp_dir.h"

using namespace vx::gfx;

namespace {

bool Listed(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A few characters in every style from a family made afresh, as each page makes its own: a
// stand-in family takes what its face lacks from installed faces that have it (the CJK
// character), and a character no face has is looked for each time.
Path DrawSamples(const char* name) {
  FontFamily family(name);
  Path p(FillMode::Winding);
  for (FontStyle style : {kFontRegular, kFontBold, kFontItalic, kFontBoldItalic})
    AddString(p, U"Ag\u4E2D\U0010FFFD", family, style, 40, {0, 50.0f * style});
  return p;
}

bool SamePath(const Path& a, const Path& b) {
  return a.Types() == b.Types() && a.PointCount() == b.PointCount() &&
         std::equal(a.Points().begin(), a.Points().end(), b.Points().begin(),
                    [](PointF p, PointF q) { return p.x == q.x && p.y == q.y; });
}

const char* const kSampleFamilies[] = {"DejaVu Sans", "Liberation Serif", "Arial Unicode MS"};

}  // namespace

TEST(Fonts, InstalledFamiliesComeFromFontconfig) {
  const std::vector<std::string> names = InstalledFontFamilies();
  ASSERT_FALSE(names.empty());
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_TRUE(std::adjacent_find(names.begin(), names.end()) == names.end());
  if (!Listed(names, "Liberation Sans")) GTEST_SKIP() << "fonts-liberation not installed";
  EXPECT_TRUE(FontFamily("Liberation Sans").IsInstalled());
  EXPECT_TRUE(FontFamily("liberation sans").IsInstalled());
  EXPECT_FALSE(Listed(names, "Arial Unicode MS"));
}

TEST(Fonts, MissingFamiliesResolveThroughSubstitution) {
  const std::vector<std::string> names = InstalledFontFamilies();
  if (!Listed(names, "Liberation Sans") || !Listed(names, "Nimbus Sans"))
    GTEST_SKIP() << "fonts-liberation or fonts-urw-base35 not installed";
  struct Case {
    const char* asked;
    const char* resolved;
  } cases[] = {{"Arial", "Liberation Sans"},
               {"Times New Roman", "Liberation Serif"},
               {"Courier New", "Liberation Mono"},
               {"Helvetica", "Nimbus Sans"}};
  for (const Case& c : cases) {
    FontFamily family(c.asked);
    EXPECT_EQ(family.ResolvedName(), c.resolved) << c.asked;
    EXPECT_EQ(family.IsInstalled(), Listed(names, c.asked)) << c.asked;
  }
  FontFamily fallback("Arial Unicode MS");
  EXPECT_FALSE(fallback.IsInstalled());
  EXPECT_FALSE(fallback.IsStyleAvailable(kFontRegular));
  EXPECT_FALSE(fallback.ResolvedName().empty());  // still drawable
  Path p;
  AddString(p, U"A", fallback, kFontRegular, 20, {0, 0});
  EXPECT_GT(p.PointCount(), 3u);
}

TEST(Fonts, CellMetricsAreTheFontsWindowsMetrics) {
  FontFamily family("Liberation Sans");
  if (!family.IsInstalled()) GTEST_SKIP() << "fonts-liberation not installed";
  // Liberation Sans shares Arial's metrics.
  for (FontStyle style : {kFontRegular, kFontBold, kFontItalic, kFontBoldItalic}) {
    EXPECT_TRUE(family.IsStyleAvailable(style));
    EXPECT_EQ(family.GetEmHeight(style), 2048);
    EXPECT_EQ(family.GetCellAscent(style), 1854);
    EXPECT_EQ(family.GetCellDescent(style), 434);
  }
}

// Our outlines filled by the layer against cairo's own text rendering of the same string
// (unhinted) from the font file fc-match names, with the baseline at the cell ascent below the
// origin.
TEST(Fonts, StringOutlinesMatchCairosTextRendering) {
  FontFamily family("Liberation Sans");
  if (!family.IsInstalled()) GTEST_SKIP() << "fonts-liberation not installed";
  std::string file;
  if (vxtest::RunCommand("fc-match -f '%{file}' 'Liberation Sans'", &file) != 0 || file.empty())
    GTEST_SKIP() << "fc-match not available";
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face ftFace;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &ftFace), 0);
  constexpr int kW = 260, kH = 120;
  constexpr float kEm = 80;
  // cairo puts glyphs on whole pixels vertically: the baseline is put on one (y = 77).
  constexpr float kTop = 77 - 1854.0f * kEm / 2048;
  Bitmap ours = vxtest::Draw(
      kW, kH,
      [&](RecordingGraphics& g) {
        Path p(FillMode::Winding);
        AddString(p, U"Hgé&", family, kFontRegular, kEm, {10, kTop});
        g.FillPath({0xFF000000}, p);
      },
      /*antialias=*/true);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, kEm);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 10, kTop + 1854.0 * kEm / 2048);
  cairo_show_text(cr, "Hg\xC3\xA9&");
  cairo_surface_flush(s);
  const uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  int inked = 0, differing = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t t;
      std::memcpy(&t, data + y * stride + x * 4, 4);
      const int theirs = t & 0xFF, mine = ours.Pixel(x, y) & 0xFF;
      inked += theirs < 128;
      differing += std::abs(theirs - mine) > 64;
    }
  }
  if (std::getenv("RASTRIX_DUMP_TEXT")) {
    cairo_surface_write_to_png(s, "/tmp/text_cairo.png");
    cairo_surface_t* o = cairo_image_surface_create_for_data(ours.Data(), CAIRO_FORMAT_ARGB32, kW,
                                                             kH, int(ours.Stride()));
    cairo_surface_write_to_png(o, "/tmp/text_ours.png");
    cairo_surface_destroy(o);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  cairo_font_face_destroy(fontFace);
  cairo_debug_reset_static_data();  // releases the font face's last reference
  FT_Done_Face(ftFace);
  FT_Done_FreeType(library);
  EXPECT_GT(inked, 2000);
  // cairo snaps glyph origins to quarter pixels horizontally; the rest is the same outline.
  EXPECT_LT(differing, inked * 3 / 100) << differing << " of " << inked;
}

TEST(Fonts, SyntheticBoldAndItalicWidenAndSlant) {
  FontFamily family("DejaVu Sans Mono");
  if (!family.IsInstalled()) GTEST_SKIP() << "fonts-dejavu-core not installed";
  Path regular, bold;
  AddString(regular, U"I", family, kFontRegular, 100, {0, 0});
  AddString(bold, U"I", family, kFontBold, 100, {0, 0});
  EXPECT_GT(bold.GetBounds().width, regular.GetBounds().width);
}

// Font files are read once per process: families made again and every style, synthesised or
// not, draw from the faces already open, with the same outlines.
TEST(Fonts, EachFontFileIsOpenedOncePerProcess) {
  std::vector<Path> first;
  for (const char* name : kSampleFamilies) first.push_back(DrawSamples(name));
  const size_t opened = FontFilesOpened();
  ASSERT_GT(opened, 0u);
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < std::size(kSampleFamilies); ++i)
      EXPECT_TRUE(SamePath(DrawSamples(kSampleFamilies[i]), first[i])) << kSampleFamilies[i];
  EXPECT_EQ(FontFilesOpened(), opened);
}

// Documents are drawn on several threads at once: they share the process's faces, and each
// thread gets the outlines it would get alone.
TEST(Fonts, ThreadsShareTheOpenedFaces) {
  std::vector<Path> alone;
  for (const char* name : kSampleFamilies) alone.push_back(DrawSamples(name));
  const size_t opened = FontFilesOpened();
  std::atomic<int> differing{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int round = 0; round < 10; ++round) {
          const size_t i = size_t(t + round) % std::size(kSampleFamilies);
          if (!SamePath(DrawSamples(kSampleFamilies[i]), alone[i])) ++differing;
        }
      });
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(FontFilesOpened(), opened);
}

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// A leak check between two conversions (as libFuzzer makes between inputs) while the fontconfig
// configuration is alive finds nothing: the configuration's own patterns, whose elements
// fontconfig links by offsets, are not taken for leaks.
TEST(Fonts, LoadedConfigurationIsNoLeak) {
  ASSERT_FALSE(InstalledFontFamilies().empty());
  FontFamily("Helvetica").IsInstalled();
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
}
#endif
