#include "platform/graphics/banded_playback.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <system_error>

#include "engine/base/pixel_memory.h"
#include "platform/graphics/errors.h"

namespace vx::gfx {

namespace {

void FillWhite(uint8_t* data, size_t pixels) {
  std::fill_n(reinterpret_cast<uint32_t*>(data), pixels, 0xFFFFFFFFu);
}

}  // namespace

int PlaybackThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return int(std::clamp(cores, 1u, 8u));
}

void OnThreads(int count, int threads, const std::function<void(int)>& item) {
  std::atomic<int> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  const auto work = [&] {
    for (int i; (i = next.fetch_add(1)) < count;) {
      try {
        item(i);
      } catch (...) {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::jthread> helpers;
    try {
      for (int i = 1; i < std::min(threads, count); ++i) helpers.emplace_back(work);
    } catch (const std::system_error&) {
      // Fewer helpers: this thread and those made share the items.
    }
    work();
  }
  if (failure) std::rethrow_exception(failure);
}

void EncodeRowsInPlace(const RowEncoding& encoding, uint8_t* data, int rows, int64_t pixelStride,
                       int64_t encodedStride) {
  // Row by row: a row's encoding, no longer than its pixels and no further apart, ends before
  // the next row's pixels begin.
  std::vector<uint8_t> row(encoding.bytes), work;
  for (int i = 0; i < rows; ++i) {
    encoding.encode(reinterpret_cast<const uint32_t*>(data + pixelStride * i), row.data(), work);
    std::memcpy(data + encodedStride * i, row.data(), encoding.bytes);
  }
}

void Unmap::operator()(uint8_t* data) const {
  if (data) ::munmap(data, bytes);
}

BandBuffer NewBandBuffer(size_t bytes) {
  void* data = ::mmap(nullptr, std::max<size_t>(bytes, 1), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  return BandBuffer(static_cast<uint8_t*>(data), Unmap{std::max<size_t>(bytes, 1)});
}

namespace {

constexpr size_t kSmallPage = 4096;

// Buffers of `bytes` (each on whole pages of its own) carved from one large page, as many as it
// holds: the first band on fresh memory then takes one page fault where it took about a
// hundred. Empty when `bytes` would not share a large page, or none can be had.
std::vector<BandBuffer> NewBandBuffersSharingALargePage(size_t bytes) {
  std::vector<BandBuffer> buffers;
  const size_t step = (std::max<size_t>(bytes, 1) + kSmallPage - 1) & ~(kSmallPage - 1);
  const size_t count = kLargePage / step;
  if (count < 2) return buffers;
  void* page = MapInLargePages(kLargePage);
  if (!page) return buffers;
  const uintptr_t aligned = reinterpret_cast<uintptr_t>(page);
  // Each buffer is given back on its own, the last with the rest of the large page: a large
  // page is had only for a whole one mapped.
  for (size_t i = 0; i < count; ++i)
    buffers.emplace_back(reinterpret_cast<uint8_t*>(aligned + i * step),
                         Unmap{i + 1 < count ? bytes : kLargePage - i * step});
  return buffers;
}

}  // namespace

BandBuffer BandBuffers::Take(size_t bytes) {
  std::lock_guard lock(mutex_);
  if (bytes != bytes_) {
    kept_.clear();
    bytes_ = bytes;
  }
  if (kept_.empty()) {
    kept_ = NewBandBuffersSharingALargePage(bytes);
    if (kept_.empty()) return NewBandBuffer(bytes);
  }
  BandBuffer buffer = std::move(kept_.back());
  kept_.pop_back();
  return buffer;
}

void BandBuffers::Release() {
  std::lock_guard lock(mutex_);
  kept_.clear();
}

void BandBuffers::Give(BandBuffer buffer, size_t bytes) {
  if (!buffer) return;
  std::lock_guard lock(mutex_);
  if (bytes != bytes_) {
    kept_.clear();
    bytes_ = bytes;
  }
  kept_.push_back(std::move(buffer));
}

int BandedRows::BandRows(int width, int height, int threads) {
  // Every band walks the page's records, so bands are not many; enough of them that each thread
  // has some in hand while the writer takes the first, and none beyond 384 KiB: the buffers of
  // the bands in flight are most of a banded page's memory, and bands that pass over the glyphs
  // outside their rows cost little more when they are smaller.
  const int64_t rowBytes = int64_t{std::max(width, 1)} * 4;
  const int64_t byBytes = std::max<int64_t>(16, (int64_t{3} << 17) / rowBytes);
  const int byThreads = (height + 3 * threads - 1) / (3 * std::max(threads, 1));
  return int(std::clamp<int64_t>(byThreads, 16, std::min<int64_t>(byBytes, 512)));
}

BandedRows::BandedRows(std::shared_ptr<const Metafile> metafile, int width, int height,
                       int rotation, const PlaybackOptions& options, Order order, int threads,
                       std::shared_ptr<BandBuffers> buffers,
                       std::shared_ptr<const GlyphRows> glyphRows, RowEncoding encoding)
    : metafile_(std::move(metafile)),
      width_(width),
      height_(height),
      rotation_(rotation),
      options_(options),
      order_(order) {
  threads = std::max(threads, 1);
  bandRows_ = BandRows(width, height, threads);
  bandCount_ = (height + bandRows_ - 1) / bandRows_;
  ahead_ = threads + 1;
  // Each band is filled white before it is played.
  share_ = std::make_unique<BandShare>(bandRows_, std::move(glyphRows), true);
  buffers_ = std::move(buffers);
  encoding_ = std::move(encoding);
  // Encoded rows are written over the pixels they come from.
  if (encoding_.encode && encoding_.bytes > size_t(width) * 4)
    throw EGraphicsError("Rows this long cannot be encoded over their pixels");
  bands_.resize(size_t(bandCount_));
  for (int s = 0; s < bandCount_; ++s) {
    Band& b = bands_[size_t(s)];
    b.top = TopOf(s);
    b.rows = std::min(bandRows_, height - b.top);
  }
  threads = std::min(threads, bandCount_);
  try {
    for (; workers_ < threads; ++workers_)
      WorkerThreads::Shared().Run(workersDone_, [this] {
        Work();
        // Rows kept for the next band go with the page, as the thread's would with it.
        ReleaseRowsKeptByThisThread();
      });
  } catch (const std::system_error&) {
    // Fewer workers than asked: those had do the work; with none, Row plays each band itself.
  }
}

BandedRows::~BandedRows() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  roomToPlay_.notify_all();
  workersDone_.Wait();
  if (!buffers_) return;
  const size_t bytes = size_t(bandRows_) * size_t(width_) * 4;
  for (Band& band : bands_) buffers_->Give(std::move(band.pixels), bytes);
  for (auto& pixels : spare_) buffers_->Give(std::move(pixels), bytes);
}

BandBuffer BandedRows::TakeBuffer() {
  if (!spare_.empty()) {
    BandBuffer pixels = std::move(spare_.back());
    spare_.pop_back();
    return pixels;
  }
  const size_t bytes = size_t(bandRows_) * size_t(width_) * 4;
  return buffers_ ? buffers_->Take(bytes) : NewBandBuffer(bytes);
}

void BandedRows::PlayBand(const Band& band, uint8_t* pixels) const {
  FillWhite(pixels, size_t(band.rows) * size_t(width_));
  if (metafile_)
    PlayMetafileRows(*metafile_, width_, height_, rotation_, band.top, band.rows, pixels,
                     int64_t{width_} * 4, options_, share_.get());
  if (!encoding_.encode) return;
  // Packed, `bytes` apart, for the sink to take in one piece.
  EncodeRowsInPlace(encoding_, pixels, band.rows, int64_t{width_} * 4, int64_t(encoding_.bytes));
  if (encoding_.sink) encoding_.sink(band.top, band.rows, pixels);
}

int BandedRows::TopOf(int sequence) const {
  const int index = order_ == Order::TopDown ? sequence : bandCount_ - 1 - sequence;
  return index * bandRows_;
}

void BandedRows::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    roomToPlay_.wait(lock, [&] {
      return stop_ || (nextToPlay_ < bandCount_ && nextToPlay_ <= reading_ + ahead_);
    });
    if (stop_) return;
    Band& band = bands_[size_t(nextToPlay_++)];
    BandBuffer pixels;
    std::exception_ptr failure;
    try {
      pixels = TakeBuffer();  // under the lock: the spare buffers are shared
    } catch (...) {
      failure = std::current_exception();
    }
    lock.unlock();
    if (!failure) {
      try {
        PlayBand(band, pixels.get());
      } catch (...) {
        failure = std::current_exception();
      }
    }
    lock.lock();
    // A band handed to its sink is done with its buffer.
    if (encoding_.sink && pixels) {
      spare_.push_back(std::move(pixels));
    } else {
      band.pixels = std::move(pixels);
    }
    band.failure = failure;
    band.done = true;
    if (awaited_ == &band - bands_.data()) bandDone_.notify_one();
  }
}

const uint32_t* BandedRows::Row(int y) {
  return reinterpret_cast<const uint32_t*>(RowOf(BandOf(y), y, size_t(width_) * 4));
}

void BandedRows::Finish() {
  for (int s = 0; s < bandCount_; ++s) BandOf(TopOf(s));
}

const BandedRows::Band& BandedRows::BandOf(int y) {
  if (current_ && y >= current_->top && y < current_->top + current_->rows) return *current_;
  current_ = nullptr;
  const int index = y / bandRows_;
  const int sequence = order_ == Order::TopDown ? index : bandCount_ - 1 - index;
  std::unique_lock lock(mutex_);
  if (sequence != reading_) {
    for (int s = std::max(reading_, 0); s < sequence; ++s)
      if (bands_[size_t(s)].pixels) spare_.push_back(std::move(bands_[size_t(s)].pixels));
    // Each band the writer moves on lets one more be played.
    for (int s = reading_; s < sequence; ++s) roomToPlay_.notify_one();
    reading_ = sequence;
  }
  Band& band = bands_[size_t(sequence)];
  if (workers_ == 0) {
    // No worker to be had: the band is played here, in turn.
    if (!band.done) {
      BandBuffer pixels;
      band.done = true;
      try {
        pixels = TakeBuffer();
        PlayBand(band, pixels.get());
      } catch (...) {
        band.failure = std::current_exception();
      }
      band.pixels = std::move(pixels);
    }
  } else if (!band.done) {
    awaited_ = sequence;
    bandDone_.wait(lock, [&] { return band.done; });
    awaited_ = -1;
  }
  if (band.failure) std::rethrow_exception(band.failure);
  current_ = &band;
  return band;
}

void PlayMetafileBanded(const Metafile& metafile, Bitmap& target, int rotation,
                        const PlaybackOptions& options, int threads) {
  const int bandRows = BandedRows::BandRows(target.Width(), target.Height(), threads);
  const int bands = (target.Height() + bandRows - 1) / bandRows;
  threads = std::min(threads, bands);
  if (threads <= 1) {
    PlayMetafile(metafile, target, rotation, options);
    return;
  }
  BandShare share(bandRows);
  OnThreads(bands, threads, [&](int b) {
    const int top = b * bandRows;
    PlayMetafileRows(metafile, target.Width(), target.Height(), rotation, top, bandRows,
                     target.Data() + target.Stride() * top, target.Stride(), options, &share);
  });
}

}  // namespace vx::gfx
