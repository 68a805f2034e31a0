// Where the interpreter puts each character, against the glyph origins mutool reports for the
// same pages (tests/data/text/*.glyphs, made by make_fixtures.py there): text matrix, spacing,
// scaling, rise, TJ adjustments and the line operators together. The pages keep clear of the
// three places where this interpreter parts from other readers on purpose: TJ numbers ignore
// the horizontal scaling, TD does not invert ty for vertical fonts, and T* starts the next line
// from the current point's y (tests/render/text_operators_test.cpp shows each).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/model/document.h"
#include "engine/render/export_device.h"
#include "engine/render/page_display.h"
#include "engine/render/state.h"

namespace {

using namespace vx;

struct Origin {
  double x, y;
};

// Records each character's origin in user space as the image device places it: the text
// position with the rise added, through the text matrix.
class OriginDevice : public TvxPDExportDevice {
 public:
  OriginDevice() {
    MapCIDCodes = true;
    OmitType3Text = true;
    DrawPerCharacter = true;
  }
  std::vector<Origin> origins;

  void DrawChar(TvxPDState* s, uint16_t, double x, double y, double, double,
                std::string_view) override {
    Origin o;
    s->GetTextMatrix().Apply(x, y + s->GetRise(), o.x, o.y);
    origins.push_back(o);
  }
};

std::string DataPath(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/text/" + name;
}

std::vector<Origin> Expected(const std::string& name) {
  std::vector<Origin> v;
  std::ifstream in(DataPath(name));
  Origin o;
  while (in >> o.x >> o.y) v.push_back(o);
  return v;
}

bool Near(const Origin& a, const Origin& b) {
  return std::fabs(a.x - b.x) <= 0.01 && std::fabs(a.y - b.y) <= 0.01;
}

TEST(GlyphOrigins, AgreeWithMutool) {
  for (const char* name : {"text_type1", "text_cff", "text_truetype", "text_base14"}) {
    SCOPED_TRACE(name);
    const std::string pdf = DataPath(std::string(name) + ".pdf");
    std::ifstream file(pdf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    TvxPDDocument doc;
    doc.Load(std::make_shared<TMemoryStream>(bytes));
    OriginDevice device;
    DisplayPage(*doc.GetPage(1), &device, 0, 72, 72, false, false);

    const std::vector<Origin> expected = Expected(std::string(name) + ".glyphs");
    ASSERT_GT(expected.size(), 300u);
    size_t unmatched = 0;
    for (const Origin& o : device.origins) {
      bool found = false;
      for (const Origin& e : expected) found = found || Near(o, e);
      if (!found && ++unmatched <= 5)
        ADD_FAILURE() << "no glyph of mutool's at " << o.x << " " << o.y;
    }
    for (const Origin& e : expected) {
      bool found = false;
      for (const Origin& o : device.origins) found = found || Near(o, e);
      if (!found && ++unmatched <= 10)
        ADD_FAILURE() << "mutool's glyph at " << e.x << " " << e.y << " not drawn";
    }
    EXPECT_EQ(unmatched, 0u);
  }
}

}  // namespace
