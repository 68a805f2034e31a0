/*
 * Builds a Metafile from EMF bytes and keeps a small, process-wide pool of recording memory for
 * reuse. FromBytes checks the EMF header, derives the resolution from the device's pixel and
 * millimetre sizes, then looks in the record right after the header for an EMF+ header (dual flag,
 * logical resolution) and an exact-frame comment. The pool is shared under one mutex, and a
 * Metafile hands its bytes to it on destruction only after GiveBytesBackWhenDropped.
 */
#include "platform/graphics/metafile.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "platform/graphics/emf_records.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/file_output.h"

namespace vx::gfx {

Metafile::Metafile(Bytes bytes, double frameWidth, double frameHeight, double dpiX, double dpiY,
                   MetafileType type)
    : bytes_(std::move(bytes)),
      frameWidth_(frameWidth),
      frameHeight_(frameHeight),
      dpiX_(dpiX),
      dpiY_(dpiY),
      type_(type) {}

Metafile::~Metafile() {
  // Only when flagged; otherwise the bytes are freed with the object.
  if (givesBytesBack_) GiveBackRecordingBytes(std::move(bytes_));
}

namespace {

class SpareRecordings {
 public:
  Bytes Take() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    Bytes bytes = std::move(spares_.back());
    spares_.pop_back();
    return bytes;
  }
  void GiveBack(Bytes bytes) {
    // Buffers with no room, or more than kMaxSpareRecordingBytes, are not worth keeping; clear
    // keeps the capacity for the next Take.
    if (bytes.capacity() == 0 || bytes.capacity() > kMaxSpareRecordingBytes) return;
    bytes.clear();
    std::lock_guard lock(mutex_);
    // At most kKept buffers; any beyond them are freed on return.
    if (spares_.size() < kKept) spares_.push_back(std::move(bytes));
  }
  size_t Capacity() {
    std::lock_guard lock(mutex_);
    size_t total = 0;
    for (const Bytes& b : spares_) total += b.capacity();
    return total;
  }

 private:
  static constexpr size_t kKept = 2;
  std::mutex mutex_;
  std::vector<Bytes> spares_;
};

SpareRecordings& Spares() {
  // A function-local static, built once on first use, even from several threads.
  static SpareRecordings spares;
  return spares;
}

}  // namespace

Bytes TakeSpareRecordingBytes() {
  return Spares().Take();
}

void GiveBackRecordingBytes(Bytes bytes) {
  Spares().GiveBack(std::move(bytes));
}

size_t SpareRecordingCapacity() {
  return Spares().Capacity();
}

std::shared_ptr<const Metafile> Metafile::FromBytes(Bytes bytes) {
  emf::ByteReader r(bytes.data(), bytes.size());
  const uint32_t type = r.U32();
  const uint32_t size = r.U32();
  r.Skip(16);  // bounds
  const int32_t frameLeft = r.I32(), frameTop = r.I32(), frameRight = r.I32(),
                frameBottom = r.I32();
  const uint32_t signature = r.U32();
  r.Skip(4 + 4 + 4 + 2 + 2 + 4 + 4 + 4);  // version, bytes, records, handles, reserved, desc, pal
  const int32_t devW = r.I32(), devH = r.I32(), mmW = r.I32(), mmH = r.I32();
  // The size check also keeps the reader below from starting past the end of the bytes.
  if (r.Failed() || type != emf::kEmrHeader || signature != emf::kEmfSignature || size < 88 ||
      size > bytes.size())
    throw EGraphicsError("Not an enhanced metafile");
  double dpiX = 96, dpiY = 96;
  if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
    // For example, 1920 device pixels over 508 mm gives 1920 × 25.4 / 508 = 96 dots per inch.
    dpiX = devW * 25.4 / mmW;
    dpiY = devH * 25.4 / mmH;
  }
  // The EMF+ header names the logical resolution and whether the file is dual.
  MetafileType mt = MetafileType::EmfPlusOnly;
  emf::ByteReader next(bytes.data() + size, bytes.size() - size);
  if (next.U32() == emf::kEmrComment) {
    next.U32();
    next.U32();
    if (next.U32() == emf::kEmfPlusCommentId && next.U16() == emf::kPlusHeader) {
      const uint16_t flags = next.U16();
      next.Skip(8 + 4 + 4);
      const uint32_t ldpiX = next.U32(), ldpiY = next.U32();
      if (!next.Failed()) {
        if (flags & emf::kFlagDualFile) mt = MetafileType::EmfPlusDual;
        // The EMF+ logical resolution, when given, replaces the one derived from the device sizes.
        if (ldpiX > 0 && ldpiY > 0) dpiX = ldpiX, dpiY = ldpiY;
      }
    }
  }
  // The frame is in hundredths of a millimetre, unless the recorder left the exact one.
  double w = (double(frameRight) - frameLeft) * dpiX / 2540.0;
  double h = (double(frameBottom) - frameTop) * dpiY / 2540.0;
  // Read from where the EMF+ header's fields end, so only a record right after that header is
  // taken as the frame comment.
  if (!next.Failed() && next.U16() == emf::kPlusComment) {
    next.U16();
    next.U32();
    const uint32_t dataSize = next.U32();
    if (dataSize == emf::kFrameCommentSize && next.U32() == emf::kFrameCommentTag) {
      double exactW = 0, exactH = 0;
      next.Get(&exactW, 8);
      next.Get(&exactH, 8);
      if (!next.Failed() && std::isfinite(exactW) && std::isfinite(exactH)) w = exactW, h = exactH;
    }
  }
  // A frame with right before left, or bottom before top, yields a size of zero.
  return std::make_shared<Metafile>(std::move(bytes), std::max(0.0, w), std::max(0.0, h), dpiX,
                                    dpiY, mt);
}

ImagePtr Metafile::KnownImageAt(size_t recordOffset) const {
  // Linear search: the first entry with that offset wins, and the result is null when none
  // matches.
  for (const KnownImage& k : knownImages_)
    if (k.recordOffset == recordOffset) return k.image;
  return nullptr;
}

void Metafile::SaveToFile(const std::string& path) const {
  WriteWholeFile(path, bytes_);
}

}  // namespace vx::gfx
