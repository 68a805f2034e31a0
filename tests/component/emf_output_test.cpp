// EMF output as other programs read it: the header gives the page's real size at every
// quality, and LibreOffice (which reads the EMF+ records) and emf2svg (which reads the EMF
// records) draw the page's pictures where our own bitmap has them, turned and sheared alike.
// The page: tests/data/emf/make_fixtures.py.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/component/pdf_document.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
const std::string kPage = RASTRIX_TEST_DATA_DIR "/emf/image_page.pdf";

int32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return int32_t(v);
}

// RGB pixels with their size, from our bitmap or another program's PNG file.
struct Rgb {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Rgb FromBitmap(const gfx::Bitmap& b) {
  Rgb out{b.Width(), b.Height(), {}};
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.pixels.push_back(b.Pixel(x, y) & 0xFFFFFF);
  return out;
}

// The PNG over white (its alpha, if any, blended).
Rgb FromPng(const std::string& path) {
  Rgb out;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        uint32_t p;
        std::memcpy(&p, data + size_t(y) * stride + size_t(x) * 4, 4);
        const uint32_t white = 255 - (p >> 24);  // premultiplied: add the white behind
        uint32_t q = 0;
        for (int shift : {0, 8, 16}) q |= std::min(255u, ((p >> shift) & 0xFF) + white) << shift;
        out.pixels.push_back(q);
      }
  }
  cairo_surface_destroy(s);
  return out;
}

struct Box {
  int left, top, right, bottom;  // right and bottom exclusive
};

// The box around every pixel that is not nearly white: the drawing, wherever a program put it.
Box DrawnBox(const Rgb& img) {
  Box b{img.width, img.height, 0, 0};
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t p = img.At(x, y);
      if (std::min({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) >= 232) continue;
      b.left = std::min(b.left, x), b.top = std::min(b.top, y);
      b.right = std::max(b.right, x + 1), b.bottom = std::max(b.bottom, y + 1);
    }
  return b;
}

// PSNR of `theirs` against `ours` over our drawing, their drawing's box scaled onto ours (a
// program may place and scale the page as it likes; what is drawn where is compared).
double DrawingPsnr(const Rgb& ours, const Rgb& theirs) {
  const Box o = DrawnBox(ours), t = DrawnBox(theirs);
  if (o.right <= o.left || t.right <= t.left) return 0;
  double sum = 0;
  size_t n = 0;
  for (int y = o.top; y < o.bottom; ++y) {
    const int ty = t.top + int((y + 0.5 - o.top) * (t.bottom - t.top) / (o.bottom - o.top));
    for (int x = o.left; x < o.right; ++x) {
      const int tx = t.left + int((x + 0.5 - o.left) * (t.right - t.left) / (o.right - o.left));
      const uint32_t a = ours.At(x, y), b = theirs.At(tx, ty);
      for (int shift : {0, 8, 16}) {
        const double d = double(a >> shift & 0xFF) - double(b >> shift & 0xFF);
        sum += d * d;
      }
      n += 3;
    }
  }
  return 10 * std::log10(255.0 * 255.0 / std::max(sum / double(n), 1e-9));
}

class EmfOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pdf.LoadFromFile(kPage)); }
  // Saves `range` as EMF at `dpi` under `prefix`; the path of page `page`.
  std::string SaveEmf(const std::string& range, int dpi, const std::string& prefix, int page) {
    TvxImageProperties props;
    props.XResolution = props.YResolution = dpi;
    pdf.SaveAsImage(range, ofEMF, dir.path().string(), prefix, &props);
    return dir.File(prefix + "_" + std::to_string(page) + ".emf");
  }
  TvxPDFDocument pdf;
  vxtest::TempDir dir;
};

// The frame in hundredths of a millimetre, the bounds in pixels of the reference device and
// that device's pixels per millimetre all describe the A4 page (595 x 842 points), and the
// EMF+ header names the resolution.
TEST_F(EmfOutputTest, HeaderGivesThePagesRealSizeAtEveryQuality) {
  for (int dpi : {72, 150, 300}) {
    SCOPED_TRACE(dpi);
    const std::string emf = vxtest::ReadFile(SaveEmf("1", dpi, "q" + std::to_string(dpi), 1));
    ASSERT_GT(emf.size(), 140u);
    const double pixelW = 595.0 * dpi / 72, pixelH = 842.0 * dpi / 72;
    EXPECT_EQ(Le32(emf, 8), 0);
    EXPECT_NEAR(Le32(emf, 16) + 1, pixelW, 1);  // inclusive bounds
    EXPECT_NEAR(Le32(emf, 20) + 1, pixelH, 1);
    EXPECT_NEAR(Le32(emf, 32), 595 * 2540 / 72.0, 1);  // 209.9 mm
    EXPECT_NEAR(Le32(emf, 36), 842 * 2540 / 72.0, 1);  // 297.0 mm
    const int32_t devW = Le32(emf, 72), devH = Le32(emf, 76);
    const int32_t mmW = Le32(emf, 80), mmH = Le32(emf, 84);
    EXPECT_NEAR(devW * 25.4 / mmW, dpi, 0.01);
    EXPECT_NEAR(devH * 25.4 / mmH, dpi, 0.01);
    // The EMF+ header: in the comment record right after the EMF header.
    const size_t plus = size_t(Le32(emf, 4)) + 16;
    EXPECT_EQ(Le32(emf, plus) & 0xFFFF, 0x4001);
    EXPECT_EQ(Le32(emf, plus + 20), dpi);
    EXPECT_EQ(Le32(emf, plus + 24), dpi);
  }
}

// LibreOffice Draw shows the EMF+ records: every picture (its images were missing when stored
// as raw pixels) and the page at its size. Converted pages go on an A4 sheet of 96 pixels per
// inch, at their own size when they fit inside its margins.
TEST_F(EmfOutputTest, LibreOfficeDrawsThePicturesAndThePageAtItsSize) {
  if (!vxtest::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice (soffice) not installed";
  std::vector<std::string> files = {SaveEmf("1", 72, "a4", 1)};
  for (int dpi : {72, 150, 300})
    files.push_back(SaveEmf("2", dpi, "small" + std::to_string(dpi), 2));
  const fs::path out = dir.path() / "lo";
  std::string command = "timeout 900 soffice -env:UserInstallation=file://" +
                        (dir.path() / "profile").string() +
                        " --headless --convert-to png --outdir " + out.string();
  for (const std::string& f : files) command += " " + f;
  ASSERT_EQ(vxtest::RunCommand(command + " >/dev/null 2>&1"), 0);
  auto png = [&](const std::string& emf) {
    return FromPng((out / fs::path(emf).filename().replace_extension(".png")).string());
  };

  const Rgb page = png(files[0]);
  ASSERT_GT(page.width, 0);
  const auto bitmap = pdf.RenderToBitmap(1, 72, 72, 0);
  const double psnr = DrawingPsnr(FromBitmap(bitmap->Pixels), page);
  RecordProperty("libreoffice_psnr", std::to_string(psnr));
  EXPECT_GE(psnr, 18.0);

  for (size_t i = 1; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    const Box b = DrawnBox(png(files[i]));
    EXPECT_NEAR(b.right - b.left, 192, 3);  // 2 inches
    EXPECT_NEAR(b.bottom - b.top, 288, 3);  // 3 inches
  }
}

// emf2svg reads the EMF records alone: the fallback pictures keep their turn and shear.
TEST_F(EmfOutputTest, EmfRecordsDrawThePicturesTurnedAndSheared) {
  if (!vxtest::HaveTool("emf2svg-conv") || !vxtest::HaveTool("rsvg-convert"))
    GTEST_SKIP() << "emf2svg or rsvg-convert not installed";
  for (int dpi : {72, 150}) {
    SCOPED_TRACE(dpi);
    const std::string emf = SaveEmf("1", dpi, "e" + std::to_string(dpi), 1);
    const std::string svg = emf + ".svg", png = emf + ".png";
    ASSERT_EQ(vxtest::RunCommand("emf2svg-conv -i " + emf + " -o " + svg + " >/dev/null 2>&1"), 0);
    ASSERT_EQ(vxtest::RunCommand("rsvg-convert -b white " + svg + " -o " + png + " 2>/dev/null"),
              0);
    const auto bitmap = pdf.RenderToBitmap(1, dpi, dpi, 0);
    EXPECT_GE(DrawingPsnr(FromBitmap(bitmap->Pixels), FromPng(png)), 20.0);
  }
}

// Pictures are stored compressed, and the EMF records hold each at no more pixels than it
// covers: the page's EMF stays within a few times the size of the PDF file (raw pixels made it
// over eight times at every quality).
TEST_F(EmfOutputTest, PicturesAreStoredCompactly) {
  const auto pdfSize = fs::file_size(kPage);
  for (int dpi : {72, 300}) {
    SCOPED_TRACE(dpi);
    EXPECT_LT(fs::file_size(SaveEmf("1", dpi, "c" + std::to_string(dpi), 1)),
              (dpi < 100 ? 4 : 8) * pdfSize);
  }
}

}  // namespace
}  // namespace vx
