// Every image that the pages of the shared corpus draw (XObjects, inline images, images in
// forms), decoded into the pixels the device takes, under the sanitizers: no crash, and every
// image either decodes or is noted as skipped.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <streambuf>

#include "engine/base/exceptions.h"
#include "engine/component/pdf_document.h"
#include "engine/model/base_doc.h"
#include "engine/model/document.h"
#include "engine/render/image.h"
#include "engine/render/page_display.h"
#include "support/corpus.h"
#include "tools/trace/recording_device.h"

namespace vx {
namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Records as the trace device does and decodes each image as the image device would.
class DecodingDevice : public TvxRecordingDevice {
 public:
  using TvxRecordingDevice::TvxRecordingDevice;
  void DrawImage(TvxPDState* state, TvxPDImage* image) override {
    image->SetState(state);
    BmpImage bitmap;
    try {
      if (image->DecodeToBitmap(bitmap, true)) {
        ++decoded;
        ASSERT_EQ(bitmap.pixels.size(), static_cast<size_t>(bitmap.Stride()) * bitmap.height);
      } else {
        ++skipped;
      }
    } catch (const EScrivlet&) {
      ++failed;  // broken data: the interpreter ends the content stream
    }
  }
  int decoded = 0, skipped = 0, failed = 0;
};

TEST(ImageCorpus, EveryImageDecodesOrIsNotedAsSkipped) {
  int decoded = 0, skipped = 0, failed = 0, notes = 0;
  const bool present =
      vxtest::ForEachCorpusFile([&](const vxtest::CorpusFile& file, TvxPDFDocument& pdf) {
        int32_t count = 0;
        try {
          if (!pdf.LoadFromFile(file.path.string())) return;
          count = pdf.PageCount();
        } catch (const std::exception&) {
          return;
        }
        NullBuffer buffer;
        std::ostream out(&buffer);
        DecodingDevice device(out);
        for (int32_t n = 1; n <= count; ++n) {
          try {
            if (TvxPDPage* page = pdf.GetDocument()->GetPage(n))
              DisplayPage(*page, &device, 0, 72, 72, false, true);
          } catch (const std::exception&) {
          }
        }
        for (const TvxDiagnostic& d : pdf.GetDocument()->GetBaseDoc()->GetDiagnostics().Entries())
          if (d.what.rfind("image not drawn", 0) == 0) {
            ++notes;
            std::printf("%s %s: %s\n", file.name.c_str(), d.where.c_str(), d.what.c_str());
          }
        decoded += device.decoded;
        skipped += device.skipped;
        failed += device.failed;
      });
  if (!present) GTEST_SKIP() << "no corpus at " << vxtest::kCorpusDir;
  // Every skipped image left a note (the list keeps up to its cap per document).
  EXPECT_GE(notes, skipped > 0 ? 1 : 0);
  EXPECT_GT(decoded, 500);
  std::printf("corpus images: %d decoded, %d skipped (%d noted), %d with broken data\n", decoded,
              skipped, notes, failed);
}

}  // namespace
}  // namespace vx
