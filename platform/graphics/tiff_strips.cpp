#include "platform/graphics/tiff_strips.h"

#include <tiffio.h>

#include <algorithm>

#include "platform/graphics/errors.h"
#include "platform/graphics/tiff_handles.h"

namespace vx::gfx {

// A file that is only written: its size and place are kept for libtiff to seek by, and only
// the bytes written while a strip is encoded are kept, for the caller.
struct TiffStripEncoder::Memory : TiffMessages {
  uint64_t place = 0, size = 0;
  bool keeping = false;
  std::vector<uint8_t> kept;
};

namespace {

TiffStripEncoder::Memory& MemoryOf(thandle_t h) {
  return *static_cast<TiffStripEncoder::Memory*>(static_cast<void*>(h));
}

tmsize_t MemoryRead(thandle_t, void*, tmsize_t) {
  return -1;
}

tmsize_t MemoryWrite(thandle_t h, void* buf, tmsize_t n) {
  TiffStripEncoder::Memory& m = MemoryOf(h);
  if (m.keeping) {
    const auto* p = static_cast<const uint8_t*>(buf);
    m.kept.insert(m.kept.end(), p, p + n);
  }
  m.place += uint64_t(n);
  m.size = std::max(m.size, m.place);
  return n;
}

toff_t MemorySeek(thandle_t h, toff_t off, int whence) {
  TiffStripEncoder::Memory& m = MemoryOf(h);
  m.place = whence == SEEK_END ? m.size + off : whence == SEEK_CUR ? m.place + off : off;
  return m.place;
}

int MemoryClose(thandle_t) {
  return 0;
}

toff_t MemorySize(thandle_t h) {
  return MemoryOf(h).size;
}

}  // namespace

TiffStripEncoder::TiffStripEncoder(int width, int rows)
    : width_(width), rows_(rows), memory_(std::make_unique<Memory>()) {
  TIFF* tif = OpenTiffHandle("strip", static_cast<thandle_t>(memory_.get()), MemoryRead,
                             MemoryWrite, MemorySeek, MemoryClose, MemorySize, memory_.get());
  if (!tif) throw EGraphicsError("Cannot encode the TIFF page: " + memory_->message);
  tiff_ = tif;
  // The page's own fields that shape its strips' bytes.
  SetRgbLzwFields(tif, width, rows);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
  // Room for any strip's code at once (LZW spends at most 12 bits a byte): each strip is then
  // written in one piece, over the one before or after it, never partly moved.
  const tmsize_t room = tmsize_t(width) * 3 * rows * 2 + 4096;
  if (!TIFFWriteBufferSetup(tif, nullptr, room))
    throw EGraphicsError("Cannot encode the TIFF page: " + memory_->message);
}

TiffStripEncoder::~TiffStripEncoder() {
  // Cleaned up, not closed: no directory is written for the strips.
  if (tiff_) TIFFCleanup(static_cast<TIFF*>(tiff_));
}

const std::vector<uint8_t>& TiffStripEncoder::Encode(const uint8_t* rgb) {
  Memory& m = *memory_;
  m.kept.clear();
  m.keeping = true;
  const tmsize_t bytes = tmsize_t(width_) * 3 * rows_;
  // libtiff's predictor works on a copy: the caller's rows stay as they are.
  const tmsize_t done =
      TIFFWriteEncodedStrip(static_cast<TIFF*>(tiff_), 0, const_cast<uint8_t*>(rgb), bytes);
  m.keeping = false;
  if (done != bytes || m.failed) throw EGraphicsError("Cannot encode the TIFF page: " + m.message);
  return m.kept;
}

}  // namespace vx::gfx
