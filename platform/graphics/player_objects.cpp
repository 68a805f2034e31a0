#include "platform/graphics/player_objects.h"

#include <algorithm>
#include <vector>

#include "engine/base/exceptions.h"
#include "platform/graphics/png_codec.h"

namespace vx::gfx {

using emf::ByteReader;

namespace {

void ParseObject(ObjectSlot& slot, uint8_t kind, const uint8_t* data, size_t size) {
  ByteReader r(data, size);
  slot = ObjectSlot{};
  slot.kind = kind;
  r.U32();  // version
  switch (kind) {
    case emf::kObjPath: {
      const uint32_t count = r.U32();
      const uint32_t flags = r.U32();
      if (count > r.Remaining() / 9) break;
      std::vector<PointF> points(count);
      std::vector<uint8_t> types(count);
      if (flags & emf::kPathFlagIntPoints) {
        for (PointF& p : points) {
          p.x = int16_t(r.U16());
          p.y = int16_t(r.U16());
        }
      } else {
        r.Get(points.data(), count * sizeof(PointF));
      }
      r.Get(types.data(), count);
      if (r.Failed() || (flags & emf::kPathFlagRunLength)) break;
      slot.path.SetFillMode(flags & emf::kPathFlagWinding ? FillMode::Winding
                                                          : FillMode::Alternate);
      if (!slot.path.Assign(std::move(points), std::move(types))) slot.path.Reset();
      break;
    }
    case emf::kObjPen: {
      r.U32();  // type
      const uint32_t flags = r.U32();
      r.U32();  // unit
      Pen& pen = slot.pen;
      pen.width = r.F32();
      if (flags & emf::kPenTransform) r.Skip(24);
      if (flags & emf::kPenStartCap) pen.startCap = LineCap(uint8_t(r.I32()));
      if (flags & emf::kPenEndCap) pen.endCap = LineCap(uint8_t(r.I32()));
      if (flags & emf::kPenJoin) pen.join = LineJoin(uint8_t(r.U32()));
      if (flags & emf::kPenMiterLimit) pen.miterLimit = r.F32();
      if (flags & emf::kPenDashStyle) pen.dashStyle = DashStyle(uint8_t(std::clamp(r.I32(), 0, 5)));
      if (flags & emf::kPenDashCap) pen.dashCap = DashCap(uint8_t(r.I32()));
      if (flags & emf::kPenDashOffset) pen.dashOffset = r.F32();
      if (flags & emf::kPenDashLengths) {
        const uint32_t n = r.U32();
        if (n > r.Remaining() / 4) break;
        pen.dashes.resize(n);
        for (float& d : pen.dashes) d = r.F32();
      }
      if (flags & emf::kPenAlignment) r.Skip(4);
      if (flags & emf::kPenCompoundAndCustomCaps) break;
      r.U32();  // brush version
      const uint32_t brushType = r.U32();
      const uint32_t color = r.U32();
      if (r.Failed()) break;
      pen.color = brushType == 0 ? color : 0xFF000000u;
      if (pen.dashStyle == DashStyle::Custom && pen.dashes.empty())
        pen.dashStyle = DashStyle::Solid;
      break;
    }
    case emf::kObjImage: {
      if (r.U32() != 1) break;  // only bitmaps
      const int32_t w = r.I32(), h = r.I32(), stride = r.I32();
      const uint32_t format = r.U32();
      const uint32_t type = r.U32();
      if (r.Failed()) break;
      try {
        PngPixels png;
        if (type == 1 && IsPng(r.Here(), r.Remaining())) {
          if (DecodePng(r.Here(), r.Remaining(), png))
            slot.image = SurfaceFromPixels(reinterpret_cast<const uint8_t*>(png.pixels.data()),
                                           png.width, png.height, png.hasAlpha);
        } else if (type == 1) {
          ImagePtr img = Image::FromEncoded(Bytes(r.Here(), r.Here() + r.Remaining()));
          slot.image = SurfaceFromPixels(reinterpret_cast<const uint8_t*>(img->Pixels().data()),
                                         img->Width(), img->Height(), img->HasAlpha());
        } else if ((format == emf::kPixelFormat32bppArgb || format == emf::kPixelFormat32bppRgb) &&
                   w > 0 && h > 0 && int64_t{stride} == int64_t{w} * 4 &&
                   uint64_t(stride) * uint64_t(h) <= r.Remaining()) {
          slot.image = SurfaceFromPixels(r.Here(), w, h, format == emf::kPixelFormat32bppArgb);
        }
      } catch (const vx::Exception&) {
        slot.image = nullptr;  // undecodable image data draws nothing
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool ObjectTable::UseKnownImage(ObjectSlot& slot, uint8_t kind, const uint8_t* record) {
  if (kind != emf::kObjImage) return false;
  const uint8_t* start = metafile_.Data().data();
  ImagePtr known = metafile_.KnownImageAt(size_t(record - start));
  if (!known) return false;
  slot = ObjectSlot{};
  slot.kind = kind;
  slot.known = true;
  if (known->IsGray() || known->IsStencil()) {
    slot.held = std::move(known);
    return true;
  }
  try {
    slot.image = share_ ? share_->Surface(known) : SurfaceFromImage(known);
  } catch (const vx::Exception&) {
    slot.image = nullptr;  // undecodable image data draws nothing
  }
  return true;
}

const Path& PathOf(ObjectSlot& slot) {
  if (slot.stored) {
    const uint8_t* data = slot.stored;
    const size_t size = slot.storedSize;
    ParseObject(slot, emf::kObjPath, data, size);  // clears what was stored
  }
  return slot.path;
}

void ObjectTable::DefineObject(uint16_t flags, ByteReader& r, bool surveying) {
  ObjectSlot& slot = objects_[flags & 0x3F];
  const uint8_t kind = (flags >> 8) & 0x7F;
  const uint8_t* record = r.Here() - 12;
  // A split object's parts carry the continuation flag and the object's total size. Writers
  // differ on the last part: some flag it (the total then says when the object is complete),
  // others leave the flag off.
  const bool flagged = (flags & emf::kFlagContinued) != 0;
  const uint32_t total = flagged ? r.U32() : 0;
  if (r.Failed()) return;
  const uint8_t* data = r.Here();
  const size_t size = r.Remaining();
  if (slot.partsLeft > 0) {  // the next part of the object being gathered
    const size_t used = std::min(size, slot.partsLeft);
    slot.partsLeft -= used;
    const bool last = !flagged || slot.partsLeft == 0;
    if (last) slot.partsLeft = 0;
    if (slot.skipParts) {
      slot.skipParts = !last;
      return;
    }
    if (slot.streamed.surface) {
      ContinueStreamedImage(slot.streamed, data, used);
      if (!last) return;
      StreamedImage streamed = std::move(slot.streamed);
      slot = ObjectSlot{};
      slot.kind = kind;
      // A stream cut short keeps what arrived; the rest of the surface stays transparent.
      cairo_surface_mark_dirty(streamed.surface.get());
      slot.image = std::move(streamed.surface);
      return;
    }
    slot.pending.insert(slot.pending.end(), data, data + used);
    if (!last) return;
    const Bytes whole = std::move(slot.pending);
    ParseObject(slot, kind, whole.data(), whole.size());
    return;
  }
  const bool split = flagged && size < total;
  if (surveying && kind == emf::kObjImage) {
    // A survey learns only that images are drawn, and whether their pixels are the recording's
    // own: the pixels are not read.
    slot = ObjectSlot{};
    slot.kind = kind;
    slot.known = metafile_.KnownImageAt(size_t(record - metafile_.Data().data())) != nullptr;
    if (split) slot.skipParts = true, slot.partsLeft = total - size;
    return;
  }
  if (UseKnownImage(slot, kind, record)) {
    if (split) slot.skipParts = true, slot.partsLeft = total - size;
    return;
  }
  if (!split && (banded_ || surveying) && kind == emf::kObjPath) {
    if (slot.kind == kind && slot.stored) {
      // Set by this branch before, it holds nothing else: only the stored outline changes.
      slot.stored = data;
      slot.storedSize = size;
      return;
    }
    slot = ObjectSlot{};
    slot.kind = kind;
    slot.stored = data;
    slot.storedSize = size;
    return;
  }
  if (!split) return ParseObject(slot, kind, data, size);
  // The declared size cannot exceed what is left of the file, which bounds the surface made for
  // it and the bytes gathered before its parts arrive.
  const size_t left = metafile_.Data().size() - size_t(record - metafile_.Data().data());
  if (total > left) {
    slot = ObjectSlot{};  // a promise the file cannot keep: nothing is drawn
    return;
  }
  slot = ObjectSlot{};
  slot.kind = kind;
  slot.partsLeft = total - size;
  StreamedImage streamed;
  if (kind == emf::kObjImage && StartStreamedImage(total, data, size, streamed)) {
    slot.streamed = std::move(streamed);
    ContinueStreamedImage(slot.streamed, data + 28, size - 28);
    return;
  }
  slot.pending.reserve(total);
  slot.pending.assign(data, data + size);
}

}  // namespace vx::gfx
