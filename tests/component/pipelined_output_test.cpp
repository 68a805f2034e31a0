// Pages written on a worker thread while the next page is recorded: the files, their bytes, the
// saving event and the failures are exactly those of writing each page in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include "engine/base/exceptions.h"
#include "engine/component/background_job.h"
#include "engine/component/errors.h"
#include "engine/component/pdf_document.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/glyph_mask_cache.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
const std::string kData = RASTRIX_TEST_DATA_DIR;
const TvxOutputFormat kFormats[] = {ofBMP, ofJPEG, ofEMF, ofTIFF, ofMultiPageTIFF};

// Every file of a folder (and every folder, as "name/") with its bytes.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory())
      files[name + "/"] = "";
    else
      files[name] = vxtest::ReadFile(e.path().string());
  }
  return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// Files of the folder open in this process with no name yet (written ahead of their turn), each
// once however many descriptors it is open by.
size_t UnnamedFilesIn(const fs::path& folder) {
  std::set<std::string> files;
  std::error_code error;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", error)) {
    const std::string target = fs::read_symlink(e.path(), error).string();
    if (!error && target.rfind(folder.string() + "/", 0) == 0 &&
        target.find("(deleted)") != std::string::npos)
      files.insert(target);
  }
  return files.size();
}

// One call of SaveAsImage into a folder of its own, with what the events saw.
struct SaveRun {
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;  // OnSaving, in order
  std::vector<int32_t> timed;      // OnPageTiming, in order
  std::string failure;             // the class of what the call raised
  bool allEventsOnCallingThread = true;
  size_t mostAhead = 0;    // pages written ahead, unnamed, seen at once by OnSaving
  size_t unnamedLeft = 0;  // unnamed files still open after the call
};

struct Options {
  TvxRenderSettings settings;
  int dpi = 72;
  size_t stopAt = 0;           // OnSaving clears Continue on this request (1-based)
  std::string folderInTheWay;  // a folder made where this file would go
};

Options With(const TvxRenderSettings& settings) {
  Options options;
  options.settings = settings;
  return options;
}

SaveRun Save(const std::string& pdf, const std::string& range, TvxOutputFormat format,
             const Options& options) {
  vxtest::TempDir dir;
  if (!options.folderInTheWay.empty()) fs::create_directory(dir.File(options.folderInTheWay));
  TvxPDFDocument doc;
  EXPECT_TRUE(doc.LoadFromFile(kData + pdf));
  doc.RenderSettings = options.settings;
  TvxImageProperties props;
  props.XResolution = props.YResolution = options.dpi;
  SaveRun run;
  const std::thread::id caller = std::this_thread::get_id();
  doc.OnSaving = [&](TvxCustomPDFDocument*, std::string& name, bool& cont, bool&) {
    run.allEventsOnCallingThread &= std::this_thread::get_id() == caller;
    run.asked.push_back(name);
    run.mostAhead = std::max(run.mostAhead, UnnamedFilesIn(dir.path()));
    if (run.asked.size() == options.stopAt) cont = false;
  };
  doc.OnPageTiming = [&](const TvxPageTiming& t) {
    run.allEventsOnCallingThread &= std::this_thread::get_id() == caller;
    run.timed.push_back(t.PageNo);
  };
  try {
    doc.SaveAsImage(range, format, dir.path().string(), "", &props);
  } catch (const Exception& e) {
    run.failure = e.ClassName();
  }
  run.files = Contents(dir.path());
  run.unnamedLeft = UnnamedFilesIn(dir.path());
  return run;
}

TvxRenderSettings Sequential() {
  TvxRenderSettings s;
  s.Pipelined = false;
  return s;
}

void ExpectSameRun(const SaveRun& pipelined, const SaveRun& sequential, const std::string& what) {
  EXPECT_EQ(Names(pipelined.files), Names(sequential.files)) << what;
  EXPECT_TRUE(pipelined.files == sequential.files) << what << ": file bytes differ";
  EXPECT_EQ(pipelined.asked, sequential.asked) << what;
  EXPECT_EQ(pipelined.timed, sequential.timed) << what;
  EXPECT_EQ(pipelined.failure, sequential.failure) << what;
  EXPECT_TRUE(pipelined.allEventsOnCallingThread) << what;
}

// Text and two images shared between pages of two sizes, one page repeated out of order (a
// bitmap drawn on again, then one of another size).
TEST(PipelinedOutput, FilesAreByteIdenticalToSequentialOnes) {
  for (TvxOutputFormat format : kFormats) {
    const SaveRun sequential =
        Save("/devices/mixed_pages.pdf", "3,1-4,2", format, With(Sequential()));
    ASSERT_EQ(sequential.failure, "") << int(format);
    ASSERT_EQ(sequential.asked.size(), 6u);
    ExpectSameRun(Save("/devices/mixed_pages.pdf", "3,1-4,2", format, {}), sequential,
                  "format " + std::to_string(int(format)));
  }
}

// Pages turned either way and a smaller page, drawn one after another on the memory of one
// bitmap, come out as each does alone.
TEST(PipelinedOutput, PagesTurnedEitherWayComeOutAsEachDoesAlone) {
  for (const Options& options : {Options{}, With(Sequential())}) {
    const SaveRun together = Save("/documents/inherit.pdf", "1-3", ofBMP, options);
    ASSERT_EQ(together.files.size(), 3u);
    for (const char* page : {"1", "2", "3"}) {
      const SaveRun alone = Save("/documents/inherit.pdf", page, ofBMP, options);
      ASSERT_EQ(alone.files.size(), 1u) << page;
      const auto& [name, bytes] = *alone.files.begin();
      ASSERT_TRUE(together.files.count(name)) << name;
      EXPECT_TRUE(together.files.at(name) == bytes) << name;
    }
  }
}

// Played from the recording in memory or from its EMF bytes read back, pages come out the same.
TEST(PipelinedOutput, DirectPlaybackWritesWhatPlaybackFromTheEmfBytesWrites) {
  TvxRenderSettings viaEmf;
  viaEmf.DirectPlayback = false;
  for (TvxOutputFormat format : {ofBMP, ofTIFF}) {
    const SaveRun direct = Save("/devices/mixed_pages.pdf", "1-4", format, {});
    ExpectSameRun(Save("/devices/mixed_pages.pdf", "1-4", format, With(viaEmf)), direct,
                  "format " + std::to_string(int(format)));
  }
}

// The handler sees page n's name before page n's file exists, with page n-1's file complete.
// Banded BMP pages are written ahead meanwhile, into files that have no name yet; with pages at
// once, BMP and JPEG pages played whole too.
TEST(PipelinedOutput, SavingEventComesInPageOrderBeforeItsFileAndAfterTheOneBefore) {
  TvxPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(kData + "/devices/features.pdf"));
  TvxImageProperties props;
  props.XResolution = props.YResolution = 72;
  for (const auto& [banded, pagesAtOnce] :
       {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    doc.RenderSettings.Banded = banded;
    doc.RenderSettings.PagesAtOnce = pagesAtOnce;
    for (TvxOutputFormat format : {ofBMP, ofJPEG, ofEMF, ofTIFF}) {
      vxtest::TempDir dir;
      std::vector<std::string> asked;
      std::string previous;
      size_t aheadSeen = 0;
      doc.OnSaving = [&](TvxCustomPDFDocument*, std::string& name, bool&, bool&) {
        EXPECT_FALSE(fs::exists(dir.File(name))) << name;
        if (!previous.empty()) {
          EXPECT_GT(fs::file_size(dir.File(previous)), 0u) << previous;
        }
        aheadSeen += UnnamedFilesIn(dir.path()) > 0;
        asked.push_back(name);
        previous = name;
      };
      size_t bandedPages = 0;
      doc.OnPageTiming = [&](const TvxPageTiming& t) { bandedPages += t.Banded; };
      doc.SaveAsImage("", format, dir.path().string(), "", &props);
      ASSERT_EQ(asked.size(), size_t(doc.PageCount()));
      for (int32_t page = 1; page <= doc.PageCount(); ++page)
        EXPECT_EQ(asked[page - 1], ImageFileName(format, "", "features.pdf", page));
      // Each page played in bands (those without images or drawings the clip cuts).
      if (banded && format == ofBMP) {
        EXPECT_GT(bandedPages, 0u);
      }
      size_t writtenAhead = 0;
      if (format == ofBMP) writtenAhead = pagesAtOnce ? asked.size() : bandedPages;
      if (format == ofJPEG && pagesAtOnce) writtenAhead = asked.size() - bandedPages;
      EXPECT_EQ(aheadSeen, writtenAhead) << int(format) << " bands " << banded;
      EXPECT_EQ(UnnamedFilesIn(dir.path()), 0u);
    }
  }
}

// Banded BMP pages written ahead of their turn: the same files as pages written in turn, pages
// turned either way, Continue False and a failed write alike, and no file left of a page given up.
TEST(PipelinedOutput, PagesWrittenAheadAreThosePagesWrittenInTurn) {
  TvxRenderSettings banded, bandedInTurn = Sequential();
  banded.Banded = bandedInTurn.Banded = true;
  struct Case {
    const char* pdf;
    const char* range;
    size_t stopAt;
    bool folderInTheWay;
  };
  for (const Case& c : {Case{"/devices/letter3.pdf", "1-3,2", 0, false},
                        Case{"/documents/inherit.pdf", "1-3", 0, false},
                        Case{"/devices/letter3.pdf", "1-3", 2, false},
                        Case{"/devices/letter3.pdf", "1-3", 0, true}}) {
    Options ahead = With(banded), inTurn = With(bandedInTurn);
    ahead.stopAt = inTurn.stopAt = c.stopAt;
    if (c.folderInTheWay)
      ahead.folderInTheWay = inTurn.folderInTheWay = ImageFileName(ofBMP, "", "letter3.pdf", 2);
    const std::string what = std::string(c.pdf) + " " + c.range;
    const SaveRun seq = Save(c.pdf, c.range, ofBMP, inTurn);
    ASSERT_FALSE(seq.files.empty()) << what;
    ExpectSameRun(Save(c.pdf, c.range, ofBMP, ahead), seq, what);
  }
}

// Several pages played and written at once ahead of their turn: the files, their bytes, the events
// and the failures of writing each page in turn, whether the handler stops the call, a write or a
// recording fails, or pages are banded or turned, with no file left open.
TEST(PagesAtOnce, WriteWhatOnePageAtATimeWrites) {
  struct Case {
    const char* pdf;
    const char* range;
    TvxOutputFormat format;
    int dpi = 72;
    size_t stopAt = 0;
    int folderInTheWay = 0;  // page whose file name a folder takes
    bool banded = false;
    uint64_t inFlightBytes = kPagesInFlightBytes;
  };
  const Case cases[] = {
      {"/devices/features.pdf", "", ofBMP},
      {"/devices/features.pdf", "", ofJPEG},
      {"/devices/features.pdf", "22,1-8,3", ofBMP, 72, 0, 0, true},
      {"/devices/features.pdf", "1-12", ofBMP, 72, 0, 0, false, 1},
      {"/devices/features.pdf", "", ofBMP, 72, 5},
      {"/devices/features.pdf", "", ofJPEG, 72, 9},
      {"/devices/features.pdf", "1-10", ofBMP, 72, 4, 0, true},
      {"/devices/mixed_pages.pdf", "3,1-4,2", ofBMP, 150},
      {"/devices/letter3.pdf", "1-3,1-3", ofBMP, 72, 0, 2},
      {"/devices/letter3.pdf", "1-3,1-3", ofJPEG, 72, 0, 3},
      {"/devices/then_huge.pdf", "1,1,1,2", ofBMP, 300},
      {"/documents/inherit.pdf", "1-3,2", ofJPEG},
  };
  for (const Case& c : cases) {
    TvxRenderSettings atOnce, inTurn = Sequential();
    atOnce.Banded = inTurn.Banded = c.banded;
    atOnce.PagesInFlightBytes = c.inFlightBytes;
    Options ahead = With(atOnce), sequential = With(inTurn);
    ahead.dpi = sequential.dpi = c.dpi;
    ahead.stopAt = sequential.stopAt = c.stopAt;
    if (c.folderInTheWay) {
      const std::string loaded = fs::path(c.pdf).filename().string();
      ahead.folderInTheWay = sequential.folderInTheWay =
          ImageFileName(c.format, "", loaded, c.folderInTheWay);
    }
    const std::string what = std::string(c.pdf) + " " + c.range + " format " +
                             std::to_string(int(c.format)) + " stop " + std::to_string(c.stopAt);
    const SaveRun seq = Save(c.pdf, c.range, c.format, sequential);
    ASSERT_FALSE(seq.files.empty()) << what;
    const SaveRun run = Save(c.pdf, c.range, c.format, ahead);
    ExpectSameRun(run, seq, what);
    EXPECT_EQ(run.unnamedLeft, 0u) << what;
  }
}

// No more pages between their recording and their file than the memory bound allows (one page
// at least), nor more than there are cores.
TEST(PagesAtOnce, NoMorePagesInFlightThanTheBoundAllows) {
  const uint64_t page = uint64_t{267} * 267 * 4;  // the bitmap of each page of the range at 72 dpi
  const uint64_t cores = uint64_t(gfx::PlaybackThreads());
  struct Case {
    uint64_t inFlightBytes;
    uint64_t most;
  };
  for (const Case& c : {Case{1, 1}, Case{page * 5 / 2, 2}, Case{uint64_t{1} << 40, cores}}) {
    TvxRenderSettings settings;
    settings.PagesInFlightBytes = c.inFlightBytes;
    for (TvxOutputFormat format : {ofBMP, ofJPEG}) {
      const SaveRun run = Save("/devices/features.pdf", "1-9,13,15-22", format, With(settings));
      ASSERT_EQ(run.failure, "");
      EXPECT_GE(run.mostAhead, 1u) << c.inFlightBytes;
      EXPECT_LE(run.mostAhead, c.most) << c.inFlightBytes;
    }
  }
}

TEST(PipelinedOutput, ContinueFalseMidRangeLeavesNoLaterFile) {
  for (TvxOutputFormat format : kFormats) {
    Options pipelined, sequential = With(Sequential());
    pipelined.stopAt = sequential.stopAt = 3;
    const SaveRun seq = Save("/devices/mixed_pages.pdf", "1-4", format, sequential);
    EXPECT_EQ(seq.files.size(), format == ofMultiPageTIFF ? 1u : 2u) << int(format);
    EXPECT_EQ(seq.timed, (std::vector<int32_t>{1, 2})) << int(format);
    ExpectSameRun(Save("/devices/mixed_pages.pdf", "1-4", format, pipelined), seq,
                  "format " + std::to_string(int(format)));
  }
}

// Page 2 is too large to hold: page 1's file is written in full before the call raises.
TEST(PipelinedOutput, APageThatCannotBeRecordedStopsTheCallAfterTheFileBefore) {
  for (TvxOutputFormat format : kFormats) {
    Options pipelined, sequential = With(Sequential());
    pipelined.dpi = sequential.dpi = 300;
    const SaveRun seq = Save("/devices/then_huge.pdf", "1-2", format, sequential);
    EXPECT_EQ(seq.failure, "ExOutofMemory") << int(format);
    EXPECT_EQ(seq.files.size(), 1u) << int(format);
    EXPECT_EQ(seq.timed, std::vector<int32_t>{1}) << int(format);
    ExpectSameRun(Save("/devices/then_huge.pdf", "1-2", format, pipelined), seq,
                  "format " + std::to_string(int(format)));
  }
}

// A folder where page 2's file should go: page 1 is written, page 3 neither asked for nor written.
TEST(PipelinedOutput, AFailedWriteStopsTheCallWithNoLaterFile) {
  for (TvxOutputFormat format : {ofBMP, ofJPEG, ofEMF, ofTIFF}) {
    Options pipelined, sequential = With(Sequential());
    pipelined.folderInTheWay = sequential.folderInTheWay =
        ImageFileName(format, "", "letter3.pdf", 2);
    const SaveRun seq = Save("/devices/letter3.pdf", "1-3", format, sequential);
    EXPECT_NE(seq.failure, "") << int(format);
    EXPECT_EQ(seq.asked.size(), 2u) << int(format);
    EXPECT_EQ(seq.files.size(), 2u) << int(format);  // page 1 and the folder
    ExpectSameRun(Save("/devices/letter3.pdf", "1-3", format, pipelined), seq,
                  "format " + std::to_string(int(format)));
  }
}

TEST(PipelinedOutput, WithoutTheGlyphCacheNoGlyphMaskIsMade) {
  gfx::GlyphMaskCache& cache = gfx::GlyphMaskCache::Shared();
  const size_t capacity = cache.Capacity();
  cache.SetCapacity(0);  // emptied
  cache.SetCapacity(capacity);
  TvxPDFDocument doc;
  ASSERT_TRUE(doc.LoadFromFile(kData + "/devices/mixed_pages.pdf"));
  doc.RenderSettings.GlyphMaskCache = false;
  doc.RenderToBitmap(4, 72, 72, 0);
  EXPECT_EQ(cache.BytesUsed(), 0u);
  doc.RenderSettings.GlyphMaskCache = true;
  doc.RenderToBitmap(4, 72, 72, 0);
  EXPECT_GT(cache.BytesUsed(), 0u);
}

TEST(BackgroundJob, RaisesTheWorksFailureOnceAndJoinsWhenDropped) {
  for (bool threaded : {true, false}) {
    TvxBackgroundJob job(threaded);
    int done = 0;
    job.Start([&] { ++done; });
    job.Finish();
    EXPECT_EQ(done, 1);
    if (threaded) {
      job.Start([] { throw std::runtime_error("write failed"); });
      // Starting more work first raises the failure of the work before; nothing else runs.
      EXPECT_THROW(job.Start([&] { ++done; }), std::runtime_error);
    } else {
      EXPECT_THROW(job.Start([] { throw std::runtime_error("write failed"); }), std::runtime_error);
    }
    job.Finish();  // nothing left to raise
    EXPECT_EQ(done, 1);
  }
  // Dropped while its work runs (the caller unwinding): the work completes first.
  int done = 0;
  {
    TvxBackgroundJob job(true);
    job.Start([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++done;
    });
  }
  EXPECT_EQ(done, 1);
}

}  // namespace
}  // namespace vx
