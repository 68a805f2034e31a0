#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/component/background_job.h"
#include "engine/component/errors.h"
#include "engine/component/page_range.h"
#include "engine/component/pdf_document.h"
#include "engine/component/tiff_processor.h"
#include "engine/model/page_tree.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/file_output.h"
#include "platform/graphics/image_writers.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/metafile_recorder.h"
#include "platform/graphics/page_survey.h"
#include "platform/graphics/worker_threads.h"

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
std::shared_ptr<const gfx::Metafile> BlankPage(double frameWidth, double frameHeight, int xDpi,
                                               int yDpi) {
  gfx::RecordingGraphics g(gfx::MetafileType::EmfPlusDual, frameWidth, frameHeight, xDpi, yDpi);
  g.SetPageUnit(gfx::PageUnit::Pixel);
  g.FillRectangle(gfx::SolidBrush{0xFFFFFFFF},
                  {0, 0, static_cast<float>(frameWidth), static_cast<float>(frameHeight)});
  return g.Finish();
}

// The pixel size a recording is rasterised at for TIFF: its frame, rounded.
TvxPixelSize FramePixelSize(const gfx::Metafile& metafile) {
  return ScaledPixelSize(metafile.FrameWidth(), metafile.FrameHeight(), 72, 72);
}

// A page's recording (nullptr: a page not drawn, left white) played into `spare` when it fits the
// size, else into a new bitmap. It touches no document state, so it may run on the output worker.
std::unique_ptr<TvxBitmap> PlayIntoBitmap(const gfx::Metafile* recording, TvxPixelSize size,
                                          int32_t xResolution, int32_t yResolution, int rotation,
                                          const gfx::PlaybackOptions& options, bool banded,
                                          std::unique_ptr<TvxBitmap> spare) {
  std::unique_ptr<TvxBitmap> bitmap;
  bool white = false;
  // A page turned the other way fits the same memory: fresh memory costs a page fault for every
  // 4 KiB the first time it is written, more than drawing the page.
  if (spare && spare->Pixels.Reshape(size.Width, size.Height)) {
    bitmap = std::move(spare);
  } else {
    spare.reset();  // freed before a bitmap of another size is taken
    bitmap = std::make_unique<TvxBitmap>(gfx::Bitmap(size.Width, size.Height));
    white = true;  // made white
  }
  TvxExProPDFDocument::SetBitmapResolution(*bitmap, xResolution, yResolution);
  if (!white) gfx::PlayOnWhite(nullptr, bitmap->Pixels, size.Width, size.Height, rotation, options);
  if (recording && banded)
    gfx::PlayMetafileBanded(*recording, bitmap->Pixels, rotation, options);
  else if (recording)
    gfx::PlayMetafile(*recording, bitmap->Pixels, rotation, options);
  return bitmap;
}

// A bitmap page played and written ahead of its turn into a file with no name in the output
// folder, while the worker still writes the pages before: the system takes one file's writes one
// at a time, several files' side by side. The file is named in the page's turn, after OnSaving,
// or dropped, leaving nothing.
struct PageAhead {
  std::unique_ptr<gfx::UnnamedFile> file;
  // Written whole. Else the page is written again in its turn, where a failure is met and
  // raised as it would have been without writing ahead.
  bool complete = false;
  double seconds = 0;
  std::atomic<bool> done{false};  // complete and seconds are set
  gfx::JobsDone written;          // the job writing it, on a kept thread
  PageAhead() = default;
  PageAhead(const PageAhead&) = delete;
  PageAhead& operator=(const PageAhead&) = delete;
  ~PageAhead() { written.Wait(); }  // the job is done with the file before it goes
};

// Bitmaps of pages written ahead, drawn on again for later pages: fresh memory costs a page
// fault for every 4 KiB the first time it is written.
class BitmapPool {
 public:
  std::unique_ptr<TvxBitmap> Take() {
    std::lock_guard lock(mutex_);
    if (kept_.empty()) return nullptr;
    std::unique_ptr<TvxBitmap> bitmap = std::move(kept_.back());
    kept_.pop_back();
    return bitmap;
  }
  void Give(std::unique_ptr<TvxBitmap> bitmap) {
    std::lock_guard lock(mutex_);
    if (kept_.size() < size_t(gfx::PlaybackThreads())) kept_.push_back(std::move(bitmap));
  }
  // The kept bitmaps let go: a banded page would hold them idle beside its bands. A page played
  // whole after it takes fresh memory, in large pages, which costs little beside playing it.
  void Trim() {
    std::vector<std::unique_ptr<TvxBitmap>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(kept_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TvxBitmap>> kept_;
};

// A page between its recording and its file.
struct PageInFlight {
  size_t index = 0;
  std::shared_ptr<const gfx::Metafile> recording;  // BMP, JPEG: none for a page not drawn
  TvxPixelSize size;                               // BMP and JPEG: the bitmap's
  std::unique_ptr<TvxBitmap> bitmap;  // played whole (without bands; before: a spare to draw on)
  bool banded = false;                // BMP and JPEG: streamed from bands
  bool chosen = false;                // whether bands pay for it is known
  std::shared_ptr<const gfx::GlyphRows> glyphRows;  // banded: where its glyphs lie
  bool played = false;
  std::exception_ptr playFailure;  // raised when the page's turn comes
  std::string path;
  uint8_t pixelFormat = 0;  // BMP
  bool monochrome = false;  // BMP
  bool grayJpeg = false;
  TvxPageTiming timing;
  uint64_t bytes = 0;                // the memory it holds until it is written, at most
  std::unique_ptr<PageAhead> ahead;  // written ahead of its turn
};

// Playing pages back and writing their files, for one SaveAsImage call. It touches no document
// state, so it may run on the output worker.
struct PageOutput {
  TvxOutputFormat format = ofBMP;
  int32_t xRes = 96, yRes = 96;
  int quality = gfx::kDefaultJpegQuality;
  gfx::PlaybackOptions playback;
  // Bitmap formats streamed from bands played on worker threads, with no page-sized bitmap.
  bool banded = true;
  // The bands' buffers, from page to page.
  std::shared_ptr<gfx::BandBuffers> bandBuffers = std::make_shared<gfx::BandBuffers>();
  // Closes a multi-page file validly with the pages written, whatever ends the call.
  TvxTiffProcessor tiff;

  // Bands for every page, or for large ones where cores are there to play them.
  bool bandLarge = true;
  // Pages played whole written ahead of their turn too (not only banded BMP pages).
  bool wholeAhead = false;
  // Their bitmaps, from page to page.
  std::shared_ptr<BitmapPool> bitmaps = std::make_shared<BitmapPool>();

  bool BitmapFormat() const { return format == ofBMP || format == ofJPEG; }

  bool BandsAsked(TvxPixelSize size) const {
    if (banded) return true;
    return bandLarge && int64_t{size.Width} * size.Height >= kLargePagePixels &&
           gfx::PlaybackThreads() >= 4;
  }

  // A bitmap page is played whole ahead of its writing, unless bands pay for it: then it is
  // played as it is written.
  // Whether bands pay for a bitmap page, and where its glyphs lie for them; for a TIFF page,
  // always banded, where its glyphs lie. It reads only the page's recording, so it may run
  // while the worker plays the page before.
  void Choose(PageInFlight& page) const {
    if (page.chosen) return;
    if (format == ofTIFF || format == ofMultiPageTIFF) {
      page.chosen = true;
      if (!page.recording) return;
      const TvxPixelSize size = FramePixelSize(*page.recording);
      try {
        page.glyphRows = gfx::GlyphRowsOf(*page.recording, size.Width, size.Height);
      } catch (...) {
        // The bands read every glyph, and meet the failure in their turn.
      }
      return;
    }
    if (!BitmapFormat()) return;
    page.chosen = true;
    try {
      page.banded = BandsAsked(page.size) &&
                    (!page.recording || gfx::BandsPayFor(*page.recording, page.size.Width,
                                                         page.size.Height, 0, &page.glyphRows));
    } catch (...) {
      page.banded = false;  // played whole, which meets the failure in its turn
    }
  }

  void Play(PageInFlight& page) const {
    if (!BitmapFormat() || page.played) return;
    Clock::time_point clock = Clock::now();
    Choose(page);
    if (page.banded) {
      page.bitmap.reset();  // a spare held idle beside the bands
      return;
    }
    bandBuffers->Release();
    try {
      page.bitmap = PlayIntoBitmap(page.recording.get(), page.size, xRes, yRes, 0, playback, false,
                                   std::move(page.bitmap));
      page.recording.reset();  // played: not held while the file is written
    } catch (...) {
      page.playFailure = std::current_exception();
    }
    page.played = true;
    page.timing.PlaybackSeconds = SecondsSince(clock);
  }

  void PlayAndWrite(PageInFlight& page) {
    if (NamedWrittenAhead(page)) return;
    if (!page.played) Play(page);
    if (page.playFailure) std::rethrow_exception(page.playFailure);
    Write(page);
  }

  // The rows of a page as the writer asks for them; a page not drawn is white.
  std::unique_ptr<gfx::BandedRows> Rows(const PageInFlight& page, TvxPixelSize size,
                                        gfx::BandedRows::Order order) const {
    return std::make_unique<gfx::BandedRows>(page.recording, size.Width, size.Height, 0, playback,
                                             order, gfx::PlaybackThreads(), bandBuffers,
                                             page.glyphRows);
  }

  // A banded page's BMP file, each band encoded and written by the worker that played it.
  void WriteBandedBmp(const std::shared_ptr<const gfx::Metafile>& recording,
                      const std::shared_ptr<const gfx::GlyphRows>& glyphRows, TvxPixelSize size,
                      int bits, gfx::FileWriter& file, int threads) const {
    gfx::SaveBmpBands(
        size.Width, size.Height,
        [&](gfx::RowEncoding encoding) {
          return std::make_unique<gfx::BandedRows>(recording, size.Width, size.Height, 0, playback,
                                                   gfx::BandedRows::Order::BottomUp, threads,
                                                   bandBuffers, glyphRows, std::move(encoding));
        },
        file, bits, gfx::PixelsPerMeterFromDpi(xRes), gfx::PixelsPerMeterFromDpi(yRes));
  }

  // Whether the page (its choice made) is written ahead of its turn: a banded BMP page, and
  // with wholeAhead a BMP or JPEG page played whole.
  bool WrittenAhead(const PageInFlight& page) const {
    return (format == ofBMP && page.banded) || (wholeAhead && BitmapFormat() && !page.banded);
  }

  // The memory a bitmap page holds from its recording until its file is written: its recording
  // and its bitmap, or banded, the buffers of the bands in flight on all cores.
  static uint64_t BytesInFlight(const PageInFlight& page) {
    const uint64_t recording = page.recording ? page.recording->Data().size() : 0;
    const uint64_t width = uint64_t(page.size.Width), height = uint64_t(page.size.Height);
    const uint64_t bitmap = width * height * 4;
    if (!page.banded) return recording + bitmap;
    const int threads = gfx::PlaybackThreads();
    const uint64_t bandRows =
        uint64_t(gfx::BandedRows::BandRows(page.size.Width, page.size.Height, threads));
    return recording + std::min(bitmap, uint64_t(threads + 1) * bandRows * width * 4);
  }

  // A page that WrittenAhead names played and written ahead of its turn into an unnamed file in
  // `folder`, on a thread of its own with `threads` threads in all; nothing where no such file
  // can be had. It reads only what it is given here, so the page may be handled meanwhile.
  void WriteAhead(PageInFlight& page, const std::string& folder, int threads) const {
    if (!WrittenAhead(page)) return;
    try {
      auto ahead = std::make_unique<PageAhead>();
      ahead->file = gfx::UnnamedFile::Open(folder);
      if (!ahead->file) return;
      const int bits = BmpBitsPerPixel(page.pixelFormat, page.monochrome);
      if (page.banded) bitmaps->Trim();
      const auto write = [this, a = ahead.get(), folder, recording = page.recording,
                          glyphRows = page.glyphRows, size = page.size, bits, threads,
                          banded = page.banded, grayJpeg = page.grayJpeg] {
        Clock::time_point clock = Clock::now();
        try {
          const auto writer = a->file->Writer(folder);
          if (banded) {
            WriteBandedBmp(recording, glyphRows, size, bits, *writer, threads);
          } else {
            bandBuffers->Release();
            auto bitmap = PlayIntoBitmap(recording.get(), size, xRes, yRes, 0, playback, false,
                                         bitmaps->Take());
            if (format == ofBMP)
              gfx::SaveBmpSpending(bitmap->Pixels, *writer, bits, gfx::PixelsPerMeterFromDpi(xRes),
                                   gfx::PixelsPerMeterFromDpi(yRes), threads);
            else
              gfx::SaveJpeg(bitmap->Pixels, *writer, quality, xRes, yRes, grayJpeg);
            bitmaps->Give(std::move(bitmap));
          }
          a->complete = true;
        } catch (...) {
          // Met again in the page's turn.
        }
        a->seconds = SecondsSince(clock);
        a->done.store(true, std::memory_order_release);
      };
      gfx::WorkerThreads::Shared().Run(ahead->written, write);
      page.ahead = std::move(ahead);
    } catch (...) {
      // Nothing written ahead (no memory, no thread to be had): the page is written in its turn.
    }
  }

  // The page written ahead given its name; false when it is to be written anew (it failed, or
  // its name cannot be given to it).
  static bool NameWrittenAhead(PageInFlight& page) {
    if (!page.ahead) return false;
    page.ahead->written.Wait();
    const bool named = page.ahead->complete && page.ahead->file->Name(page.path);
    page.timing.PlaybackSeconds = page.ahead->seconds;
    page.ahead.reset();
    return named;
  }

  // A page written ahead given its name, done with; false when it is to be written in its turn.
  static bool NamedWrittenAhead(PageInFlight& page) {
    if (!NameWrittenAhead(page)) return false;
    page.recording.reset();
    page.timing.Banded = page.banded;
    return true;
  }

  // Played bands, and pages written ahead, are written as they are played, so playing and
  // writing are timed as one.
  void Write(PageInFlight& page) {
    if (NamedWrittenAhead(page)) return;
    Clock::time_point clock = Clock::now();
    Choose(page);
    if (format == ofMultiPageTIFF) {
      // The multi-page file is the processor's, complete or closed validly at the end.
      auto rows = Rows(page, FramePixelSize(*page.recording), gfx::BandedRows::Order::TopDown);
      tiff.AddPage(*rows, page.path, static_cast<int>(page.index), page.timing.PageNo, xRes, yRes);
    } else {
      // Written under a temporary name and renamed once whole: a page that fails part way
      // leaves no file.
      gfx::FileUnderTemporaryName file(page.path);
      const std::string& path = file.TemporaryPath();
      switch (format) {
        case ofBMP: {
          const int bits = BmpBitsPerPixel(page.pixelFormat, page.monochrome);
          if (page.banded) {
            gfx::FileWriter writer(path);
            WriteBandedBmp(page.recording, page.glyphRows, page.size, bits, writer,
                           gfx::PlaybackThreads());
          } else {
            // The bitmap is drawn on afresh for the next page: its pixels are spent here.
            gfx::SaveBmpSpending(page.bitmap->Pixels, path, bits, gfx::PixelsPerMeterFromDpi(xRes),
                                 gfx::PixelsPerMeterFromDpi(yRes));
          }
          break;
        }
        case ofJPEG:
          if (page.banded) {
            auto rows = Rows(page, page.size, gfx::BandedRows::Order::TopDown);
            gfx::SaveJpeg(*rows, path, quality, xRes, yRes, page.grayJpeg);
          } else {
            gfx::SaveJpeg(page.bitmap->Pixels, path, quality, xRes, yRes, page.grayJpeg);
          }
          break;
        case ofEMF:
          page.recording->SaveToFile(path);
          break;
        case ofTIFF: {
          auto rows = Rows(page, FramePixelSize(*page.recording), gfx::BandedRows::Order::TopDown);
          tiff.SaveSinglePage(*rows, path, xRes, yRes);
          break;
        }
        default:
          break;
      }
      file.Commit();
    }
    page.recording.reset();
    (page.played ? page.timing.WriteSeconds : page.timing.PlaybackSeconds) = SecondsSince(clock);
    page.timing.Banded = page.banded || format == ofTIFF || format == ofMultiPageTIFF;
  }
};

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
      document_->RecordPage(pageNo, xResolution, yResolution, rotation, true, true, true, direct);
  // The slower way, kept to measure against: the same recording serialised to EMF bytes and
  // read back as a saved file is.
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
                   std::max(1.0, points.Height * yResolution / 72.0), xResolution, yResolution);
}

std::unique_ptr<TvxBitmap> TvxExProPDFDocument::RenderToBitmap(int32_t pageNo, int32_t xResolution,
                                                               int32_t yResolution, int rotation) {
  const TvxPixelSize size = BitmapSize(pageNo, xResolution, yResolution);
  const auto recording = RecordForPlayback(pageNo, xResolution, yResolution, rotation);
  return PlayIntoBitmap(recording.get(), size, xResolution, yResolution, rotation,
                        {RenderSettings.GlyphMaskCache}, RenderSettings.Banded, nullptr);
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
  bool cont = true, skip = false;
  TvxPageNumbers pages;
  ParsePageRange(pageRange, PageCount(), pages);
  if (format > ofMultiPageTIFF) return;
  const std::filesystem::path folder =
      outputDir.empty() ? std::filesystem::current_path() : std::filesystem::path(outputDir);
  const bool pipelined = RenderSettings.Pipelined;
  PageOutput out;
  out.format = format;
  out.xRes = props.XResolution;
  out.yRes = props.YResolution;
  out.quality =
      props.JPEGQuality == 0 ? gfx::kDefaultJpegQuality : std::min<int>(props.JPEGQuality, 100);
  out.playback.glyphMaskCache = RenderSettings.GlyphMaskCache;
  out.banded = RenderSettings.Banded;
  out.bandLarge = RenderSettings.BandLargePages;
  const bool bitmapFormat = out.BitmapFormat();

  // Pipelined, a worker plays page k back, encodes and writes it while this thread records page
  // k+1. The engine stays on this thread; the worker touches only the page handed to it (its
  // recording complete and its own, the images in it its own copies) and the output state, and
  // OnSaving, OnPageTiming and every failure come here in the order of saving page after page.
  // One worker keeps one bitmap in use: a second, playing while the first writes, would hide
  // the writing too but hold another page-sized bitmap.
  // With pages at once, bitmap pages are instead played and written ahead of their turn into
  // unnamed files, several side by side, while this thread records the next ones; in its turn
  // (OnSaving, in page order, after the page before is written) the worker names the file.
  // Recording stays on this thread: it reads the document, whose objects are parsed on demand.
  // What the worker uses is declared before it, so that it outlives it.
  std::unique_ptr<PageInFlight> writing;  // the page the worker plays back and writes
  std::unique_ptr<TvxBitmap> spare;       // a bitmap written, drawn on again for a page of its size
  TvxBackgroundJob worker(pipelined);
  out.wholeAhead = pipelined && RenderSettings.PagesAtOnce;
  // Pages recorded, their turn to come, in page order; pages written ahead wait here.
  std::deque<std::unique_ptr<PageInFlight>> waiting;
  uint64_t waitingBytes = 0;
  bool stopped = false;  // the handler cleared Continue

  // Waits for the page under way; raises its failure, else reports it.
  const auto finishPage = [&] {
    worker.Finish();
    if (!writing) return;
    const TvxPageTiming timing = writing->timing;
    spare = std::move(writing->bitmap);
    writing.reset();
    if (OnPageTiming) OnPageTiming(timing);
  };

  // The first waiting page's turn: the page before written (or its failure raised) and
  // reported, then OnSaving, then the page handed to the worker.
  const auto takeTurn = [&] {
    std::unique_ptr<PageInFlight> page = std::move(waiting.front());
    waiting.pop_front();
    waitingBytes -= page->bytes;
    finishPage();
    // The bitmap written last is drawn on again by a page played whole; a banded page lets it go.
    if (page->chosen && page->banded)
      spare.reset();
    else
      page->bitmap = std::move(spare);
    // In turn and without bands, a bitmap page is played before OnSaving (pipelined, after
    // it, on the worker; banded, as it is written).
    if (bitmapFormat && !pipelined) {
      out.Play(*page);
      if (page->playFailure) std::rethrow_exception(page->playFailure);
    }
    std::string name = ImageFileName(format, prefix, fileName_, page->timing.PageNo);
    if (OnSaving) {
      OnSaving(this, name, cont, skip);
      if (!cont) {
        stopped = true;
        return;
      }
    }
    page->path = (folder / name).string();
    writing = std::move(page);
    worker.Start([&] { out.PlayAndWrite(*writing); });  // here and now without pipelining
  };
  // Turns taken while `more` says so.
  const auto takeTurnsWhile = [&](const auto& more) {
    while (!stopped && !waiting.empty() && more()) takeTurn();
  };
  const auto always = [] { return true; };

  for (size_t index = 0; index < pages.size() && !stopped; ++index) {
    auto page = std::make_unique<PageInFlight>();
    page->index = index;
    page->timing.PageNo = pages[index];
    Clock::time_point clock = Clock::now();
    std::exception_ptr recordFailure;
    try {
      if (bitmapFormat) {
        page->size = BitmapSize(pages[index], out.xRes, out.yRes);
        page->recording = RecordForPlayback(pages[index], out.xRes, out.yRes, 0);
      } else {
        page->recording = RecordOrBlank(pages[index], out.xRes, out.yRes, 0, format != ofEMF);
      }
    } catch (...) {
      recordFailure = std::current_exception();
    }
    page->timing.RecordSeconds = SecondsSince(clock);
    page->pixelFormat = props.PixelFormat;
    page->monochrome = props.Monochrome;
    page->grayJpeg = props.JPEGPixelFormat == 1;
    if (recordFailure) {
      // The pages before are written, or their failure raised, before this page's failure.
      takeTurnsWhile(always);
      if (stopped) break;
      finishPage();
      std::rethrow_exception(recordFailure);
    }
    // Pipelined, the choice of bands is made here, while the worker is busy with the pages
    // before, rather than on the worker ahead of this page's playing; the page may then be
    // written ahead into a file with no name.
    if (pipelined) out.Choose(*page);
    if (pipelined && out.wholeAhead && out.WrittenAhead(*page)) {
      // Room for the page: no more pages between recording and writing than half the cores,
      // and three at most (recording, on this thread alone, bounds the batch beyond that: more
      // would only hold memory), two banded ones (each plays on half of them), and no more
      // memory than the budget.
      page->bytes = PageOutput::BytesInFlight(*page);
      const int cores = gfx::PlaybackThreads();
      const size_t most = page->banded ? 2 : size_t(std::clamp(cores / 2, 1, 3));
      const auto full = [&] {
        const size_t pagesInFlight = waiting.size() + (writing ? 1 : 0);
        const uint64_t bytesInFlight = waitingBytes + (writing ? writing->bytes : 0);
        return pagesInFlight > 0 &&
               (pagesInFlight + 1 > most ||
                bytesInFlight + page->bytes > RenderSettings.PagesInFlightBytes);
      };
      while (!stopped && full()) {
        if (waiting.empty())
          finishPage();
        else
          takeTurn();
      }
      if (stopped) break;
      // The cores shared between the pages in flight as they stand; a banded page beside
      // another keeps half of them, as without pages at once.
      const int pagesInFlight = int(waiting.size()) + (writing ? 1 : 0) + 1;
      const int threads = page->banded && pagesInFlight > 1 ? std::max(1, cores / 2)
                                                            : std::max(1, cores / pagesInFlight);
      out.WriteAhead(*page, folder.string(), threads);
    } else if (pipelined) {
      out.WriteAhead(*page, folder.string(),
                     writing ? std::max(1, gfx::PlaybackThreads() / 2) : gfx::PlaybackThreads());
    }
    const bool waits = out.wholeAhead && page->ahead;
    waitingBytes += page->bytes;
    waiting.push_back(std::move(page));
    // A page not written ahead has its turn now, after the pages before; pages written ahead
    // have theirs once written, or when room is needed, or at the end.
    if (!waits) {
      takeTurnsWhile(always);
    } else {
      takeTurnsWhile([&] {
        const PageAhead* ahead = waiting.front()->ahead.get();
        return ahead && ahead->done.load(std::memory_order_acquire);
      });
    }
  }
  takeTurnsWhile(always);
  finishPage();
  out.tiff.Finish();
}

}  // namespace vx
