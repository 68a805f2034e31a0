#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/worker_threads.h"

namespace vx::gfx {

// A page's rows handed to a writer one at a time, in the one order the source was made for.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Row `y`: 32-bit premultiplied pixels as in Bitmap, valid until the next call.
  virtual const uint32_t* Row(int y) = 0;
};

// The rows of a bitmap in memory, in any order.
class BitmapRows final : public RowSource {
 public:
  explicit BitmapRows(const Bitmap& bitmap) : bitmap_(bitmap) {}
  int Width() const override { return bitmap_.Width(); }
  int Height() const override { return bitmap_.Height(); }
  const uint32_t* Row(int y) override { return reinterpret_cast<const uint32_t*>(bitmap_.Row(y)); }

 private:
  const Bitmap& bitmap_;
};

// The threads a page is played on: one per core, at most eight.
int PlaybackThreads();

// `item(i)` for every i in [0, count), shared out between this thread and up to `threads` - 1
// helpers (fewer when no more can be had); then the first failure, if any, is raised.
void OnThreads(int count, int threads, const std::function<void(int)>& item);

// A band's memory, mapped from the system and given back to it whole when let go: bands come
// and go in numbers, and the allocator would keep their memory after a page played without
// bands, beside its bitmap.
struct Unmap {
  size_t bytes = 0;
  void operator()(uint8_t* data) const;
};
using BandBuffer = std::unique_ptr<uint8_t[], Unmap>;
// A buffer of `bytes`, its content undefined; raises std::bad_alloc when none can be had.
BandBuffer NewBandBuffer(size_t bytes);

// Band buffers kept from page to page of one output: memory fresh from the system costs a page
// fault for every 4 KiB the first time it is written, more than playing the band on it.
class BandBuffers {
 public:
  // A buffer of `bytes`, kept or new (its content undefined).
  BandBuffer Take(size_t bytes);
  // Kept for the next Take of the same size; buffers of another size are let go.
  void Give(BandBuffer buffer, size_t bytes);
  // Every kept buffer let go, back to the system: a page played without bands would hold them
  // idle beside its bitmap.
  void Release();

 private:
  std::mutex mutex_;
  size_t bytes_ = 0;
  std::vector<BandBuffer> kept_;
};

// What each row of a band becomes in a file, made on the thread that played the band: `bytes`
// a row (at most the four a pixel takes), `encode` given the row's 32-bit premultiplied pixels,
// where to put them and room to work in. `sink` takes each band's encoded rows (top row first,
// `bytes` apart) on that thread too, in no set order, where it is hot in that core's cache.
struct RowEncoding {
  size_t bytes = 0;
  std::function<void(const uint32_t* pixels, uint8_t* out, std::vector<uint8_t>& work)> encode;
  std::function<void(int top, int rows, const uint8_t* encoded)> sink;
};

// `rows` rows of 32-bit pixels at `data`, `pixelStride` bytes apart, encoded over themselves:
// row i's encoding at `data` + i * `encodedStride` (at most `pixelStride`).
void EncodeRowsInPlace(const RowEncoding& encoding, uint8_t* data, int rows, int64_t pixelStride,
                       int64_t encodedStride);

// A page played in horizontal bands by worker threads, each band into a buffer of its own
// (never a page-sized bitmap), handed to the writer in file order: top-down, or bottom-up for
// BMP, whose bands are then played from the bottom of the page first. A band is the rows the
// whole-page playback draws there (see PlayMetafileRows). A few bands are ahead of the writer
// at most; a band whose playback fails raises when its rows are asked for.
class BandedRows final : public RowSource {
 public:
  enum class Order { TopDown, BottomUp };
  // No metafile: a white page.
  // `buffers`, when given, lends the bands' buffers and takes them back at the end.
  // `glyphRows`, when given, says where the page's glyphs lie (see BandsPayFor).
  // With an `encoding`, each band's rows are encoded once played and handed to its sink; the
  // writer then only waits for them all (Finish).
  BandedRows(std::shared_ptr<const Metafile> metafile, int width, int height, int rotation,
             const PlaybackOptions& options, Order order, int threads = PlaybackThreads(),
             std::shared_ptr<BandBuffers> buffers = nullptr,
             std::shared_ptr<const GlyphRows> glyphRows = nullptr, RowEncoding encoding = {});
  ~BandedRows() override;
  BandedRows(const BandedRows&) = delete;
  BandedRows& operator=(const BandedRows&) = delete;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Rows must be asked in the source's order; raises the failure of the band that holds them.
  const uint32_t* Row(int y) override;
  // With an encoding: every band played and sunk, or the first failure in the source's order.
  void Finish();

  // Rows per band for a page of that size on that many threads.
  static int BandRows(int width, int height, int threads);

 private:
  struct Band {
    int top = 0, rows = 0;
    BandBuffer pixels;  // from a freed band, or new; filled white when played
    bool done = false;
    std::exception_ptr failure;
  };
  void Work();
  int TopOf(int sequence) const;
  // A buffer for a band (the lock held): one freed by the writer, lent, or new.
  BandBuffer TakeBuffer();
  // The played band that holds row `y`, waited for; raises its failure.
  const Band& BandOf(int y);
  // Where row `y` of a played band starts, `rowBytes` apart.
  const uint8_t* RowOf(const Band& band, int y, size_t rowBytes) const {
    return band.pixels.get() + size_t(y - band.top) * rowBytes;
  }
  // The band played onto `pixels` (filled white first).
  void PlayBand(const Band& band, uint8_t* pixels) const;

  std::shared_ptr<const Metafile> metafile_;
  int width_, height_, rotation_;
  PlaybackOptions options_;
  Order order_;
  int bandRows_, bandCount_, ahead_;
  std::unique_ptr<BandShare> share_;
  std::shared_ptr<BandBuffers> buffers_;
  RowEncoding encoding_;

  std::mutex mutex_;
  std::condition_variable roomToPlay_;  // workers wait here for a band they may play
  std::condition_variable bandDone_;    // the writer waits here for the band it asks
  std::vector<Band> bands_;             // by sequence: the order the writer takes them
  int nextToPlay_ = 0;
  int reading_ = -1;  // the band the writer has; earlier ones are released
  int awaited_ = -1;  // the band the writer waits for, if it waits
  // The writer's band, played and without failure, read without the lock: its rows stay put
  // until the writer moves on.
  const Band* current_ = nullptr;
  std::vector<BandBuffer> spare_;
  bool stop_ = false;
  int workers_ = 0;  // the workers playing bands
  JobsDone workersDone_;
};

// The whole page into `target` (filled as it should be left where nothing draws), its bands
// played at once on the worker threads: the pixels PlayMetafile gives.
void PlayMetafileBanded(const Metafile& metafile, Bitmap& target, int rotation,
                        const PlaybackOptions& options, int threads = PlaybackThreads());

}  // namespace vx::gfx
