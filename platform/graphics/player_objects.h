#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/graphics/drawing.h"
#include "platform/graphics/emf_records.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_surfaces.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

// What the object records for one slot left in it.
struct ObjectSlot {
  uint8_t kind = 0;
  Path path;
  Pen pen;
  SurfacePtr image;
  // A known image held as gray levels or stencil bits: drawn from them where images are drawn
  // in strips, and spread into `image` only when cairo must draw it.
  ImagePtr held;
  Bytes pending;  // parts of an object split over several records
  StreamedImage streamed;
  bool skipParts = false;  // the image is known already: its further parts are not read
  bool known = false;      // the image's pixels are the recording's own, which bands share
  size_t partsLeft = 0;    // bytes still to come of the split object being gathered
  // A path as stored in the recording, read when first drawn: a band passes over most paths.
  const uint8_t* stored = nullptr;
  size_t storedSize = 0;
};

// The recording's object slots, as its object records define them: paths, pens and images.
class ObjectTable {
 public:
  // `banded`: played for some of the tile's rows only, which most paths do not reach.
  ObjectTable(const Metafile& metafile, BandShare* share, bool banded)
      : metafile_(metafile), share_(share), banded_(banded) {}

  ObjectSlot& operator[](size_t index) { return objects_[index]; }
  size_t size() const { return objects_.size(); }

  // The object record whose data `r` reads (from just past its header) put in its slot.
  // `surveying`: played only to learn what the drawings need, so images are not decoded.
  void DefineObject(uint16_t flags, emf::ByteReader& r, bool surveying);

 private:
  bool UseKnownImage(ObjectSlot& slot, uint8_t kind, const uint8_t* record);

  const Metafile& metafile_;
  BandShare* share_;
  const bool banded_;
  std::array<ObjectSlot, emf::kObjectSlots> objects_;
};

// The slot's path, read from the recording on first use.
const Path& PathOf(ObjectSlot& slot);

}  // namespace vx::gfx
