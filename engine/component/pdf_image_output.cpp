#include <chrono>
#include <cmath>
#include <filesystem>

#include "engine/component/errors.h"
#include "engine/component/page_range.h"
#include "engine/component/pdf_document.h"
#include "engine/component/tiff_processor.h"
#include "engine/model/page_tree.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"

namespace vx {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point& start) {
  const Clock::time_point now = Clock::now();
  const double s = std::chrono::duration<double>(now - start).count();
  start = now;
  return s;
}

// A page that is not drawn is still a page: white, of the page's size.
std::shared_ptr<const gfx::Metafile> BlankPage(double frameWidth, double frameHeight) {
  gfx::RecordingGraphics g(gfx::MetafileType::EmfPlusDual, frameWidth, frameHeight);
  g.SetPageUnit(gfx::PageUnit::Pixel);
  g.FillRectangle(gfx::SolidBrush{0xFFFFFFFF},
                  {0, 0, static_cast<float>(frameWidth), static_cast<float>(frameHeight)});
  return g.Finish();
}

// The pixel size a recording is rasterised at for TIFF: its frame, rounded.
TvxPixelSize FramePixelSize(const gfx::Metafile& metafile) {
  return ScaledPixelSize(metafile.FrameWidth(), metafile.FrameHeight(), 72, 72);
}

}  // namespace

TvxPageSize TvxExProPDFDocument::OutputPageSize(int32_t pageNo, TvxMeasurementUnit unit) const {
  TvxPageSize size = GetPageSize(pageNo, unit);
  if (size.Width != 0 || size.Height != 0 || !document_) return size;
  // GetPageSize gives nothing for a page turned by an angle that is not a quarter turn; such a
  // page is drawn unturned, so it is measured so.
  // A page the tree cannot give measures US Letter, as a page without boxes does.
  double w = 612, h = 792;
  if (TvxPDPage* page = document_->GetPage(pageNo)) page->GetSize(w, h);
  size.Width = PointsToUnit(unit, w);
  size.Height = PointsToUnit(unit, h);
  return size;
}

std::shared_ptr<const gfx::Metafile> TvxExProPDFDocument::RecordOrBlank(int32_t pageNo,
                                                                        int32_t xResolution,
                                                                        int32_t yResolution,
                                                                        int rotation) {
  const TvxPageSize points = OutputPageSize(pageNo, muPoints);
  // Checked before anything is drawn: the TIFF rasteriser allocates a frame-sized bitmap.
  ScaledPixelSize(points.Width, points.Height, xResolution, yResolution);
  std::shared_ptr<const gfx::Metafile> metafile;
  if (document_)
    metafile = document_->RecordPage(pageNo, xResolution, yResolution, rotation, true, true);
  if (metafile) return metafile;
  return BlankPage(std::max(1.0, points.Width * xResolution / 72.0),
                   std::max(1.0, points.Height * yResolution / 72.0));
}

std::unique_ptr<TvxBitmap> TvxExProPDFDocument::RenderBitmap(int32_t pageNo, int32_t xResolution,
                                                             int32_t yResolution, int rotation,
                                                             TvxPageTiming* timing,
                                                             std::unique_ptr<TvxBitmap> spare) {
  const TvxPageSize pixels = OutputPageSize(pageNo, muPixels);
  const TvxPixelSize size = ScaledPixelSize(pixels.Width, pixels.Height, xResolution, yResolution);
  Clock::time_point clock = Clock::now();
  std::shared_ptr<const gfx::Metafile> recording;
  if (document_)
    recording = document_->RecordPage(pageNo, xResolution, yResolution, rotation, true, true, true);
  if (timing) timing->RecordSeconds = SecondsSince(clock);
  std::unique_ptr<TvxBitmap> bitmap;
  if (spare && spare->Pixels.Width() == size.Width && spare->Pixels.Height() == size.Height) {
    bitmap = std::move(spare);
    bitmap->Pixels.Fill(0xFFFFFFFF);
  } else {
    spare.reset();  // freed before a bitmap of another size is taken
    bitmap = std::make_unique<TvxBitmap>(gfx::Bitmap(size.Width, size.Height));  // white
  }
  SetBitmapResolution(*bitmap, xResolution, yResolution);
  if (recording) gfx::PlayMetafile(*recording, bitmap->Pixels, rotation);
  if (timing) timing->PlaybackSeconds = SecondsSince(clock);
  return bitmap;
}

std::unique_ptr<TvxBitmap> TvxExProPDFDocument::RenderToBitmap(int32_t pageNo, int32_t xResolution,
                                                               int32_t yResolution, int rotation) {
  return RenderBitmap(pageNo, xResolution, yResolution, rotation, nullptr);
}

std::unique_ptr<TMemoryStream> TvxExProPDFDocument::RenderToStream(int32_t pageNo,
                                                                   int32_t xResolution,
                                                                   int32_t yResolution,
                                                                   int rotation) {
  const auto metafile = RecordOrBlank(pageNo, xResolution, yResolution, rotation);
  return std::make_unique<TMemoryStream>(metafile->Data());
}

void TvxExProPDFDocument::PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth,
                                        int targetHeight, double xResolution, double yResolution,
                                        int rotation, bool antialias, bool drawAnnotations) {
  if (!document_) return;
  document_->PaintPageToDC(target, pageNo, targetWidth, targetHeight, xResolution, yResolution,
                           rotation, antialias, drawAnnotations);
}

void TvxExProPDFDocument::PaintPageToStream(TStream& stream, int32_t pageNo, double targetWidth,
                                            double targetHeight, double xResolution,
                                            double yResolution, int rotation, bool antialias,
                                            bool drawAnnotations) {
  if (!document_) return;
  document_->PaintPageToStream(stream, pageNo, static_cast<int>(std::nearbyint(targetWidth)),
                               static_cast<int>(std::nearbyint(targetHeight)), xResolution,
                               yResolution, rotation, antialias, drawAnnotations);
}

void TvxExProPDFDocument::SetBitmapResolution(TvxBitmap& bitmap, int32_t xResolution,
                                              int32_t yResolution) {
  bitmap.XPixelsPerMeter = gfx::PixelsPerMeterFromDpi(xResolution);
  bitmap.YPixelsPerMeter = gfx::PixelsPerMeterFromDpi(yResolution);
}

void TvxExProPDFDocument::SaveAsImage(const std::string& pageRange, TvxOutputFormat format,
                                      const std::string& outputDir, const std::string& prefix,
                                      const TvxImageProperties* imageProperties) {
  const TvxImageProperties defaults;
  const TvxImageProperties& props = imageProperties ? *imageProperties : defaults;
  const int32_t xRes = props.XResolution, yRes = props.YResolution;
  bool cont = true, skip = false;
  TvxPageNumbers pages;
  ParsePageRange(pageRange, PageCount(), pages);
  if (format > ofMultiPageTIFF) return;
  const std::filesystem::path folder =
      outputDir.empty() ? std::filesystem::current_path() : std::filesystem::path(outputDir);
  const int quality =
      props.JPEGQuality == 0 ? gfx::kDefaultJpegQuality : std::min<int>(props.JPEGQuality, 100);
  // Closes a multi-page file validly with the pages written, whatever ends the loop.
  TvxTiffProcessor tiff;
  tiff.Init();
  // The last page's bitmap, drawn on again for the next page of the same size.
  std::unique_ptr<TvxBitmap> spare;

  for (size_t index = 0; index < pages.size(); ++index) {
    const int32_t pageNo = pages[index];
    std::string name = ImageFileName(format, prefix, fileName_, pageNo);
    TvxPageTiming timing;
    timing.PageNo = pageNo;
    Clock::time_point clock = Clock::now();

    std::unique_ptr<TvxBitmap> bitmap;
    std::shared_ptr<const gfx::Metafile> metafile;
    if (format == ofBMP || format == ofJPEG) {
      bitmap = RenderBitmap(pageNo, xRes, yRes, 0, &timing, std::move(spare));
      bitmap->PixelFormat = props.PixelFormat;
      bitmap->Monochrome = props.Monochrome;
    } else {
      metafile = RecordOrBlank(pageNo, xRes, yRes, 0);
      timing.RecordSeconds = SecondsSince(clock);
    }

    if (OnSaving) {
      OnSaving(this, name, cont, skip);
      if (!cont) break;
    }
    clock = Clock::now();  // the handler's time is not the page's

    const std::string path = (folder / name).string();
    std::unique_ptr<gfx::Bitmap> raster;
    if (format == ofTIFF || format == ofMultiPageTIFF) {
      const TvxPixelSize size = FramePixelSize(*metafile);
      raster =
          std::make_unique<gfx::Bitmap>(gfx::RenderMetafile(*metafile, size.Width, size.Height));
      timing.PlaybackSeconds = SecondsSince(clock);
    }
    switch (format) {
      case ofBMP:
        bitmap->SaveToFile(path);
        break;
      case ofJPEG:
        gfx::SaveJpeg(bitmap->Pixels, path, quality, xRes, yRes, props.JPEGPixelFormat == 1);
        break;
      case ofEMF:
        metafile->SaveToFile(path);
        break;
      case ofTIFF:
        tiff.SaveSinglePage(*raster, path, xRes, yRes);
        break;
      case ofMultiPageTIFF:
        tiff.AddPage(*raster, path, static_cast<int>(index), pageNo, xRes, yRes);
        break;
    }
    timing.WriteSeconds = SecondsSince(clock);
    if (OnPageTiming) OnPageTiming(timing);
    spare = std::move(bitmap);
  }
  tiff.Finish();
}

}  // namespace vx
