// pdfrender: converts the pages of a PDF file into image files through the document component,
// calling SaveAsImage as the conversion driver does (empty prefix, both resolutions set), so
// OUTDIR receives the program's own files.
//
//   pdfrender [--password P] [--format bmp|jpeg|emf|tiff|multitiff] [--dpi N] [--range R]
//             [--first N] [--time] [--no-pipeline] [--no-glyph-cache] [--bands]
//             [--no-large-bands] [--no-pages-at-once] [--pages-in-flight-bytes N] [--via-emf]
//             [--glyph-cache-bytes N] FILE OUTDIR
//
// --dpi is the output resolution (the program offers 72, 150 and 300; default 150); --range a
// page range such as "1-3,7" (default: every page); --first N the first N pages (every page of
// a shorter file) instead of a range; --time prints each page's record, playback and write
// times to standard error (pipelined, a page's playback and write overlap the next page's
// recording; banded, playback and writing overlap and count as playback). --no-pipeline,
// --no-glyph-cache, --no-large-bands, --no-pages-at-once and --via-emf turn a speed feature
// off, to measure what it gains: pages written on a worker thread while the next is recorded,
// the glyph mask cache, large bitmap pages played in bands on all cores and streamed to the
// writer, several bitmap pages played and written at once ahead of their turn, and bitmap pages
// played straight from the recording (--via-emf plays them from their EMF bytes read back);
// --bands plays bitmap pages of every size in bands. --pages-in-flight-bytes bounds the memory of
// the pages played at once (to weigh memory against speed). --glyph-cache-bytes bounds the glyph
// mask cache (to weigh its bound against its hits: with --time, the cache's lookups and misses are
// printed at the end). Exit 0 on success; 1 with the exception's class and message on standard
// error when loading or saving fails; 2 for a wrong command line.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/component/pdf_document.h"
#include "platform/graphics/glyph_mask_cache.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pdfrender [--password P] [--format bmp|jpeg|emf|tiff|multitiff] "
               "[--dpi N] [--range R] [--first N] [--time] [--no-pipeline] [--no-glyph-cache] "
               "[--bands] [--no-large-bands] [--no-pages-at-once] [--pages-in-flight-bytes N] "
               "[--via-emf] "
               "[--glyph-cache-bytes N] FILE OUTDIR\n");
  return 2;
}

bool ParseFormat(const std::string& name, vx::TvxOutputFormat& format) {
  static const struct {
    const char* name;
    vx::TvxOutputFormat format;
  } kFormats[] = {{"bmp", vx::ofBMP},
                  {"jpeg", vx::ofJPEG},
                  {"emf", vx::ofEMF},
                  {"tiff", vx::ofTIFF},
                  {"multitiff", vx::ofMultiPageTIFF}};
  for (const auto& f : kFormats)
    if (name == f.name) {
      format = f.format;
      return true;
    }
  return false;
}

// A decimal number from min to max, the whole text.
bool ParseNumber(const char* text, long min, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && !*end && !errno && value >= min && value <= max;
}

int Fail(const char* cls, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", cls, message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string password, range, file, outDir;
  bool havePassword = false, time = false;
  vx::TvxRenderSettings settings;
  vx::TvxOutputFormat format = vx::ofBMP;
  long dpi = 150, first = 0, glyphCacheBytes = -1, pagesInFlightBytes = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--password" && hasValue) {
      password = argv[++i];
      havePassword = true;
    } else if (arg == "--format" && hasValue) {
      if (!ParseFormat(argv[++i], format)) return Usage();
    } else if (arg == "--dpi" && hasValue) {
      if (!ParseNumber(argv[++i], 1, 10000, dpi)) return Usage();
    } else if (arg == "--range" && hasValue) {
      range = argv[++i];
    } else if (arg == "--first" && hasValue) {
      if (!ParseNumber(argv[++i], 1, INT32_MAX, first)) return Usage();
    } else if (arg == "--time") {
      time = true;
    } else if (arg == "--no-pipeline") {
      settings.Pipelined = false;
    } else if (arg == "--no-glyph-cache") {
      settings.GlyphMaskCache = false;
    } else if (arg == "--bands") {
      settings.Banded = true;
    } else if (arg == "--no-large-bands") {
      settings.BandLargePages = false;
    } else if (arg == "--no-pages-at-once") {
      settings.PagesAtOnce = false;
    } else if (arg == "--via-emf") {
      settings.DirectPlayback = false;
    } else if (arg == "--pages-in-flight-bytes" && hasValue) {
      if (!ParseNumber(argv[++i], 0, LONG_MAX, pagesInFlightBytes)) return Usage();
      settings.PagesInFlightBytes = static_cast<uint64_t>(pagesInFlightBytes);
    } else if (arg == "--glyph-cache-bytes" && hasValue) {
      if (!ParseNumber(argv[++i], 0, LONG_MAX, glyphCacheBytes)) return Usage();
    } else if (file.empty()) {
      file = arg;
    } else if (outDir.empty()) {
      outDir = arg;
    } else {
      return Usage();
    }
  }
  if (file.empty() || outDir.empty()) return Usage();
  vx::gfx::GlyphMaskCache& glyphCache = vx::gfx::GlyphMaskCache::Shared();
  if (glyphCacheBytes >= 0) glyphCache.SetCapacity(static_cast<size_t>(glyphCacheBytes));

  vx::TvxPDFDocument pdf;
  pdf.RenderSettings = settings;
  // As the driver answers: the stored password, giving up at the third request.
  pdf.OnPassword = [&](vx::TvxCustomPDFDocument*, std::string& p, bool& cont, int tries) {
    if (havePassword && tries < 2)
      p = password;
    else
      cont = false;
  };
  if (time) {
    pdf.OnPageTiming = [](const vx::TvxPageTiming& t) {
      std::fprintf(stderr, "page %d: record %.3f ms, playback %.3f ms, write %.3f ms\n", t.PageNo,
                   t.RecordSeconds * 1e3, t.PlaybackSeconds * 1e3, t.WriteSeconds * 1e3);
    };
  }
  vx::TvxImageProperties properties;
  properties.XResolution = static_cast<int32_t>(dpi);
  properties.YResolution = static_cast<int32_t>(dpi);
  try {
    if (!pdf.LoadFromFile(file))
      return Fail("ExPasswordRequired", vx::ExPasswordRequired::kMessage);
    if (first > 0) range = "1-" + std::to_string(std::min<long>(first, pdf.PageCount()));
    pdf.SaveAsImage(range, format, outDir, "", &properties);
  } catch (const vx::Exception& e) {
    return Fail(e.ClassName(), e.Message());
  } catch (const std::exception& e) {
    return Fail("Exception", e.what());
  }
  if (time) {
    const vx::gfx::GlyphMaskCache::Counts counts = glyphCache.Counted();
    std::fprintf(stderr, "glyph cache: %llu lookups, %llu misses\n",
                 static_cast<unsigned long long>(counts.lookups),
                 static_cast<unsigned long long>(counts.misses));
  }
  return 0;
}
