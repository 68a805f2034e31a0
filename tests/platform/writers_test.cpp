/*
 * Checks that the image writers' BMP, JPEG and TIFF files carry the size, bit depth, quality and
 * resolution asked for, by reading them back with outside tools (python3, ImageMagick's identify
 * and convert, tiffinfo) and skipping a test when its tool is missing. Each test starts from the
 * same recorded sample page, either rendered into a bitmap or handed as a metafile to the TIFF
 * writers. Failed writes must surface as the library's exceptions: open errors for bad paths,
 * write or stream errors for a full device.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/exceptions.h"
#include "platform/drawing_test_support.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/image_writers.h"
#include "support/temp_dir.h"

using namespace vx::gfx;
using vxtest::HaveTool;
using vxtest::RunCommand;
using vxtest::TempDir;

namespace {

// A 40 × 20 page: red left half, blue square at the bottom right.
MetafilePtr SamplePage(int dpi = 96) {
  // The dpi given here is what SaveTiff and AddPage take as the page's resolution when handed the
  // metafile, so SamplePage(150) must read back as 150 pixels/inch.
  RecordingGraphics g(MetafileType::EmfPlusDual, 40, 20, dpi, dpi);
  g.SetPageUnit(PageUnit::Pixel);
  g.SetPixelOffsetMode(PixelOffsetMode::Half);
  g.FillRectangle({0xFFFF0000}, {0, 0, 20, 20});
  g.FillRectangle({0xFF0000FF}, {30, 10, 10, 10});
  return g.Finish();
}

// RunCommand's result is not checked; a failing tool shows up as text that does not match.
std::string Output(const std::string& command) {
  std::string out;
  RunCommand(command, &out);
  return out;
}

}  // namespace

TEST(Writers, PixelsPerMeterFollowTheResolution) {
  // The pinned values reappear below: 5907 is the vertical resolution expected in the BMP header
  // for 150 dpi.
  EXPECT_EQ(PixelsPerMeterFromDpi(96), 3781);
  EXPECT_EQ(PixelsPerMeterFromDpi(150), 5907);
  EXPECT_EQ(PixelsPerMeterFromDpi(300), 11812);
  EXPECT_EQ(PixelsPerMeterFromDpi(72), 2836);
}

TEST(Writers, BmpHeaderAndRowsReadByPython) {
  if (!HaveTool("python3")) GTEST_SKIP() << "python3 not installed";
  TempDir dir;
  Bitmap page = RenderMetafile(*SamplePage(), 40, 20);
  // 70 000 pixels per metre needs all 32 bits of the field.
  const std::string path = dir.File("page.bmp");
  SaveBmp(page, path, 24, 70000, PixelsPerMeterFromDpi(150));
  // Rows are stored bottom-up in BGR order, padded to four bytes (40 × 3 = 120, already aligned):
  // the first stored pixel is the page's bottom-left, red, read as 0000ff; in the last stored row,
  // the page's top, x = 35 lies above the blue square, so it reads as white.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "sig,size,_,_,off=struct.unpack('<2sIHHI',d[:14])\n"
      "hs,w,h,planes,bpp,comp,isz,xp,yp,used,imp=struct.unpack('<IiiHHIIiiII',d[14:54])\n"
      "stride=(w*3+3)//4*4\n"
      "bottom=d[off:off+3]; top=d[off+stride*(h-1)+3*35:off+stride*(h-1)+3*35+3]\n"
      "print(sig.decode(),size==len(d),off,hs,w,h,planes,bpp,comp,xp,yp,bottom.hex(),top.hex())\n";
  vxtest::WriteFile(dir.File("check.py"), script);
  EXPECT_EQ(Output("python3 " + dir.File("check.py") + " " + path),
            "BM True 54 40 40 20 1 24 0 70000 5907 0000ff ffffff\n");
  // Other depths.
  for (int bits : {32, 8, 1}) {
    const std::string p = dir.File("d" + std::to_string(bits) + ".bmp");
    // Offset 28 is the bit count in the info header, 14 bytes of file header plus 14 into the info
    // header.
    SaveBmp(page, p, bits, 3781, 3781);
    EXPECT_EQ(Output("python3 -c \"import struct;d=open('" + p +
                     "','rb').read();print(struct.unpack('<H',d[28:30])[0])\""),
              std::to_string(bits) + "\n");
  }
  // 16 bits is not among the depths the encoder accepts.
  EXPECT_THROW(EncodeBitmapAsBmp(page, 16), EGraphicsError);
}

TEST(Writers, JpegQualitySizeAndDensityReadByIdentify) {
  if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick not installed";
  TempDir dir;
  Bitmap page = RenderMetafile(*SamplePage(), 40, 20);
  // identify estimates quality from the quantization tables, so the default quality must read back
  // as 90; the grayscale flag must make the file Gray.
  SaveJpeg(page, dir.File("default.jpeg"), kDefaultJpegQuality, 150, 150);
  SaveJpeg(page, dir.File("q50.jpeg"), 50, 300, 300, /*grayscale=*/true);
  EXPECT_EQ(Output("identify -format '%w %h %Q %x %y %[colorspace]' " + dir.File("default.jpeg")),
            "40 20 90 150 150 sRGB");
  EXPECT_EQ(Output("identify -format '%w %h %Q %[colorspace]' " + dir.File("q50.jpeg")),
            "40 20 50 Gray");
}

TEST(Writers, TiffPagesSizeAndResolutionReadByTiffinfo) {
  if (!HaveTool("tiffinfo")) GTEST_SKIP() << "libtiff-tools not installed";
  TempDir dir;
  SaveTiff(*SamplePage(150), dir.File("single.tiff"));
  const std::string single = Output("tiffinfo " + dir.File("single.tiff") + " 2>&1");
  EXPECT_NE(single.find("Image Width: 40 Image Length: 20"), std::string::npos) << single;
  EXPECT_NE(single.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << single;

  TiffWriter multi(dir.File("multi.tiff"));
  multi.AddPage(*SamplePage(300));
  multi.AddPage(RenderMetafile(*SamplePage(), 80, 40), 192, 192);
  multi.AddPage(*SamplePage(300));
  multi.Close();
  EXPECT_EQ(multi.PageCount(), 3);
  const std::string info = Output("tiffinfo " + dir.File("multi.tiff") + " 2>&1");
  // tiffinfo prints one "TIFF Directory" heading per page.
  size_t pages = 0;
  for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
       at = info.find("TIFF Directory", at + 1))
    ++pages;
  EXPECT_EQ(pages, 3u) << info;
  EXPECT_NE(info.find("Image Width: 80 Image Length: 40"), std::string::npos);
  EXPECT_NE(info.find("Resolution: 192, 192 pixels/inch"), std::string::npos);
  // The pixels survive: ImageMagick reads the first page's top-left pixel as red.
  if (HaveTool("convert")) {
    // [0] picks the first page; pixel (1,1) lies in its red left half.
    const std::string pixel =
        Output("convert '" + dir.File("multi.tiff") + "[0]' -format '%[pixel:p{1,1}]' info:");
    EXPECT_TRUE(pixel == "red" || pixel == "srgb(255,0,0)") << pixel;
  }
}

TEST(Writers, EveryWriteFailureRaises) {
  TempDir dir;
  Bitmap page = RenderMetafile(*SamplePage(), 40, 20);
  const std::string missing = dir.File("no-such-folder/page");
  // Each format raises the same open error when the folder does not exist, and so does a path that
  // names a folder.
  EXPECT_THROW(SaveBmp(page, missing + ".bmp"), vx::EFOpenError);
  EXPECT_THROW(SaveJpeg(page, missing + ".jpeg"), vx::EFOpenError);
  EXPECT_THROW(SaveTiff(page, missing + ".tiff", 96, 96), vx::EFOpenError);
  EXPECT_THROW(SamplePage()->SaveToFile(missing + ".emf"), vx::EFOpenError);
  EXPECT_THROW(SaveBmp(page, dir.path().string()), vx::EFOpenError);  // a folder
  // /dev/full opens but fails every write, so the failure surfaces only while writing.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A full disk.
  EXPECT_THROW(SaveBmp(page, "/dev/full"), vx::EWriteError);
  EXPECT_THROW(SaveJpeg(page, "/dev/full"), vx::EWriteError);
  EXPECT_THROW(SamplePage()->SaveToFile("/dev/full"), vx::EWriteError);
  // The TIFF writer may raise in AddPage or in Close; the whole block counts, and its error is a
  // stream error.
  EXPECT_THROW(
      {
        TiffWriter w("/dev/full");
        w.AddPage(page, 96, 96);
        w.Close();
      },
      vx::EStreamError);
}
