#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>

#include "engine/component/background_job.h"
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

// A page's recording (nullptr: a page not drawn, left white) played into `spare` when it has the
// size, else into a new bitmap. It touches no document state, so it may run on the output worker.
std::unique_ptr<TvxBitmap> PlayIntoBitmap(const gfx::Metafile* recording, TvxPixelSize size,
                                          int32_t xResolution, int32_t yResolution, int rotation,
                                          const gfx::PlaybackOptions& options,
                                          std::unique_ptr<TvxBitmap> spare) {
  std::unique_ptr<TvxBitmap> bitmap;
  if (spare && spare->Pixels.Width() == size.Width && spare->Pixels.Height() == size.Height) {
    bitmap = std::move(spare);
    bitmap->Pixels.Fill(0xFFFFFFFF);
  } else {
    spare.reset();  // freed before a bitmap of another size is taken
    bitmap = std::make_unique<TvxBitmap>(gfx::Bitmap(size.Width, size.Height));  // white
  }
  TvxExProPDFDocument::SetBitmapResolution(*bitmap, xResolution, yResolution);
  if (recording) gfx::PlayMetafile(*recording, bitmap->Pixels, rotation, options);
  return bitmap;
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

TvxPixelSize TvxExProPDFDocument::BitmapSize(int32_t pageNo, int32_t xResolution,
                                             int32_t yResolution) const {
  const TvxPageSize pixels = OutputPageSize(pageNo, muPixels);
  return ScaledPixelSize(pixels.Width, pixels.Height, xResolution, yResolution);
}

std::shared_ptr<const gfx::Metafile> TvxExProPDFDocument::RecordForPlayback(int32_t pageNo,
                                                                            int32_t xResolution,
                                                                            int32_t yResolution,
                                                                            int rotation) {
  if (!document_) return nullptr;
  const bool direct = RenderSettings.DirectPlayback;
  std::shared_ptr<const gfx::Metafile> recording =
      document_->RecordPage(pageNo, xResolution, yResolution, rotation, true, true, direct);
  // The slower way, kept to measure against: the EMF file's bytes, read back as a saved file is.
  if (recording && !direct) recording = gfx::Metafile::FromBytes(Bytes(recording->Data()));
  return recording;
}

std::shared_ptr<const gfx::Metafile> TvxExProPDFDocument::RecordOrBlank(
    int32_t pageNo, int32_t xResolution, int32_t yResolution, int rotation, bool forPlayback) {
  const TvxPageSize points = OutputPageSize(pageNo, muPoints);
  // Checked before anything is drawn: the TIFF rasteriser allocates a frame-sized bitmap.
  ScaledPixelSize(points.Width, points.Height, xResolution, yResolution);
  std::shared_ptr<const gfx::Metafile> metafile;
  if (forPlayback)
    metafile = RecordForPlayback(pageNo, xResolution, yResolution, rotation);
  else if (document_)
    metafile = document_->RecordPage(pageNo, xResolution, yResolution, rotation, true, true);
  if (metafile) return metafile;
  return BlankPage(std::max(1.0, points.Width * xResolution / 72.0),
                   std::max(1.0, points.Height * yResolution / 72.0));
}

std::unique_ptr<TvxBitmap> TvxExProPDFDocument::RenderToBitmap(int32_t pageNo, int32_t xResolution,
                                                               int32_t yResolution, int rotation) {
  const TvxPixelSize size = BitmapSize(pageNo, xResolution, yResolution);
  const auto recording = RecordForPlayback(pageNo, xResolution, yResolution, rotation);
  return PlayIntoBitmap(recording.get(), size, xResolution, yResolution, rotation,
                        {RenderSettings.GlyphMaskCache}, nullptr);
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
  const bool bitmapFormat = format == ofBMP || format == ofJPEG;
  const gfx::PlaybackOptions playback{RenderSettings.GlyphMaskCache};

  // What the output work uses, declared before it so that it outlives the worker.
  // Closes a multi-page file validly with the pages written, whatever ends the loop.
  TvxTiffProcessor tiff;
  tiff.Init();
  // The last page's bitmap, drawn on again for the next page of the same size.
  std::unique_ptr<TvxBitmap> spare;
  // The timing of the page being written, reported once its file is complete.
  std::optional<TvxPageTiming> writing;
  // Each page is played back, encoded and written here, on a worker thread when pipelined,
  // while the engine records the next page on this thread. The work touches only the page's
  // recording (complete and owned by it: its images are its own copies) and the output state
  // above, one page at a time and never while this thread does.
  TvxBackgroundJob output(RenderSettings.Pipelined);
  const auto finishOutput = [&] {
    output.Finish();  // raises when the page's file could not be written
    if (!writing) return;
    const TvxPageTiming timing = *writing;
    writing.reset();
    if (OnPageTiming) OnPageTiming(timing);
  };

  for (size_t index = 0; index < pages.size(); ++index) {
    const int32_t pageNo = pages[index];
    TvxPageTiming timing;
    timing.PageNo = pageNo;
    Clock::time_point clock = Clock::now();

    // A page that cannot be recorded stops the call only once the page before it is written,
    // as it would after it in turn.
    TvxPixelSize size;
    std::shared_ptr<const gfx::Metafile> recording;
    std::exception_ptr recordFailure;
    try {
      if (bitmapFormat) {
        size = BitmapSize(pageNo, xRes, yRes);
        recording = RecordForPlayback(pageNo, xRes, yRes, 0);
      } else {
        recording = RecordOrBlank(pageNo, xRes, yRes, 0, format != ofEMF);
      }
    } catch (...) {
      recordFailure = std::current_exception();
    }
    timing.RecordSeconds = SecondsSince(clock);
    finishOutput();
    if (recordFailure) std::rethrow_exception(recordFailure);

    std::string name = ImageFileName(format, prefix, fileName_, pageNo);
    if (OnSaving) {
      OnSaving(this, name, cont, skip);
      if (!cont) break;
    }

    writing = timing;
    output.Start([&, recording, size, index, pageNo, path = (folder / name).string(),
                  pixelFormat = props.PixelFormat, monochrome = props.Monochrome,
                  grayJpeg = props.JPEGPixelFormat == 1] {
      Clock::time_point clock = Clock::now();
      std::unique_ptr<gfx::Bitmap> raster;
      if (bitmapFormat) {
        spare = PlayIntoBitmap(recording.get(), size, xRes, yRes, 0, playback, std::move(spare));
        spare->PixelFormat = pixelFormat;
        spare->Monochrome = monochrome;
        writing->PlaybackSeconds = SecondsSince(clock);
      } else if (format == ofTIFF || format == ofMultiPageTIFF) {
        const TvxPixelSize frame = FramePixelSize(*recording);
        raster = std::make_unique<gfx::Bitmap>(
            gfx::RenderMetafile(*recording, frame.Width, frame.Height, 0, playback));
        writing->PlaybackSeconds = SecondsSince(clock);
      }
      switch (format) {
        case ofBMP:
          spare->SaveToFile(path);
          break;
        case ofJPEG:
          gfx::SaveJpeg(spare->Pixels, path, quality, xRes, yRes, grayJpeg);
          break;
        case ofEMF:
          recording->SaveToFile(path);
          break;
        case ofTIFF:
          tiff.SaveSinglePage(*raster, path, xRes, yRes);
          break;
        case ofMultiPageTIFF:
          tiff.AddPage(*raster, path, static_cast<int>(index), pageNo, xRes, yRes);
          break;
      }
      writing->WriteSeconds = SecondsSince(clock);
    });
  }
  finishOutput();
  tiff.Finish();
}

}  // namespace vx
