#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/bytes.h"
#include "platform/graphics/image.h"

namespace vx::gfx {

enum class MetafileType : uint8_t { EmfPlusOnly = 4, EmfPlusDual = 5 };

// A finished recording: the bytes of an EMF file carrying EMF+ records (with EMF fallback
// records in a dual file). What is saved as an EMF file is exactly what playback rasterises.
class Metafile {
 public:
  // Checks the EMF header and reads the frame; raises EGraphicsError when the bytes are not an
  // EMF file.
  static std::shared_ptr<const Metafile> FromBytes(Bytes bytes);

  const Bytes& Data() const { return bytes_; }
  // The frame in pixels of the reference resolution.
  double FrameWidth() const { return frameWidth_; }
  double FrameHeight() const { return frameHeight_; }
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }
  MetafileType Type() const { return type_; }
  void SaveToFile(const std::string& path) const;

  Metafile(Bytes bytes, double frameWidth, double frameHeight, double dpiX, double dpiY,
           MetafileType type);
  ~Metafile();
  Metafile(const Metafile&) = delete;
  Metafile& operator=(const Metafile&) = delete;

  // The bytes go back to the spare recording memory when the metafile is dropped.
  void GiveBytesBackWhenDropped() { givesBytesBack_ = true; }

  // A recording made in this process remembers the images it stored, by the offset of each
  // image's object record, so playback can draw them without decoding the stored bytes again.
  // Only speed depends on it: the stored bytes hold the same pixels.
  struct KnownImage {
    size_t recordOffset;
    ImagePtr image;
  };
  void SetKnownImages(std::vector<KnownImage> images) { knownImages_ = std::move(images); }
  ImagePtr KnownImageAt(size_t recordOffset) const;

 private:
  std::vector<KnownImage> knownImages_;
  Bytes bytes_;
  double frameWidth_, frameHeight_, dpiX_, dpiY_;
  MetafileType type_;
  bool givesBytesBack_ = false;
};

// Memory for recordings, kept from page to page: a recording is written into the memory of one
// dropped before it rather than into memory grown, copied and faulted in afresh record by
// record. A few are kept at most (one page records while the one before plays), none larger
// than kMaxSpareRecordingBytes, so that a page of large images does not keep its memory.
// Safe to use from several threads.
constexpr size_t kMaxSpareRecordingBytes = size_t{8} << 20;
// The room a played recording starts with when no spare is at hand.
constexpr size_t kFirstRecordingBytes = size_t{4} << 20;
// Empty bytes, with room already made when a spare is at hand.
Bytes TakeSpareRecordingBytes();
void GiveBackRecordingBytes(Bytes bytes);
// The memory the spares hold now.
size_t SpareRecordingCapacity();

using MetafilePtr = std::shared_ptr<const Metafile>;

}  // namespace vx::gfx
