#include <cairo.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/graphics/band_overlap.h"
#include "platform/graphics/metafile_player.h"

namespace vx::gfx {

SurfacePtr BandShare::Surface(const ImagePtr& image) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    std::shared_ptr<Entry>& slot = converted_[image.get()];
    if (!slot) {
      slot = std::make_shared<Entry>();
      slot->image = image;  // held, so that its address names no other image meanwhile
    }
    entry = slot;
  }
  // One thread converts (or decodes: a JPEG image's pixels come on first use), the others wait.
  std::call_once(entry->once, [&] { entry->surface = SurfaceFromImage(image); });
  if (!entry->surface) return nullptr;
  // Each playback draws from a surface of its own over the shared pixels, which no one writes.
  cairo_surface_t* shared = entry->surface.get();
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      cairo_image_surface_get_data(shared), cairo_image_surface_get_format(shared),
      cairo_image_surface_get_width(shared), cairo_image_surface_get_height(shared),
      cairo_image_surface_get_stride(shared));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return SurfacePtr(s, [entry](cairo_surface_t* surface) { cairo_surface_destroy(surface); });
}

namespace {

// Layers' memory is had in steps of this, and this much of it is kept once freed.
constexpr size_t kLayerGrain = size_t{64} << 10;
constexpr size_t kSpareLayerBytes = size_t{8} << 20;

}  // namespace

void LayerUnmap::operator()(uint8_t* data) const {
  ::munmap(data, bytes);
}

std::shared_ptr<uint8_t[]> BandShare::NewLayer(size_t bytes, LayerKind kind) {
  SpareLayer memory;
  if (kind == LayerKind::Drawing) {
    std::lock_guard lock(mutex_);
    // The smallest kept that holds it.
    auto best = spareLayers_.end();
    for (auto it = spareLayers_.begin(); it != spareLayers_.end(); ++it)
      if (it->bytes >= bytes && (best == spareLayers_.end() || it->bytes < best->bytes)) best = it;
    if (best != spareLayers_.end()) {
      memory = std::move(*best);
      spareLayers_.erase(best);
      spareLayerBytes_ -= memory.bytes;
    }
  }
  if (memory.data) {
    std::memset(memory.data.get(), 0, bytes);
  } else {
    // Fresh pages are zero: those a drawing never writes take no memory.
    memory.bytes = (std::max<size_t>(bytes, 1) + kLayerGrain - 1) / kLayerGrain * kLayerGrain;
    void* data =
        ::mmap(nullptr, memory.bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) throw std::bad_alloc();
    memory.data = std::unique_ptr<uint8_t, LayerUnmap>(static_cast<uint8_t*>(data), {memory.bytes});
  }
  const size_t capacity = memory.bytes;
  return std::shared_ptr<uint8_t[]>(memory.data.release(), [this, capacity](uint8_t* data) {
    std::unique_ptr<uint8_t, LayerUnmap> owned(data, {capacity});
    std::lock_guard lock(mutex_);
    if (spareLayerBytes_ + capacity > kSpareLayerBytes) return;
    spareLayers_.push_back({std::move(owned), capacity});
    spareLayerBytes_ += capacity;
  });
}

std::shared_ptr<uint8_t[]> BandShare::Layer(size_t record, int left, int top, int right, int bottom,
                                            size_t bytes, const std::function<bool(int, int)>& asks,
                                            LayerKind kind,
                                            const std::function<void(uint8_t*)>& draw) {
  const bool mayDecline = kind == LayerKind::Drawing;
  std::shared_ptr<LayerEntry> entry;
  {
    std::lock_guard lock(mutex_);
    std::shared_ptr<LayerEntry>& slot = layers_[{record, left, top, right, bottom}];
    if (!slot) {
      slot = std::make_shared<LayerEntry>();
      if (mayDecline && layerBytes_ + bytes > size_t(kLayerBudgetBytes)) {
        slot->declined = true;
      } else if (bandRows_ > 0) {
        // Bands are bandRows_ tall from row 0: those that hold a row of [top, bottom) and ask.
        slot->expected = 0;
        for (int band = top / bandRows_; band <= (bottom - 1) / bandRows_; ++band)
          if (!asks || asks(band * bandRows_, (band + 1) * bandRows_)) ++slot->expected;
      }
      if (mayDecline && !slot->declined) {
        slot->bytes = bytes;
        layerBytes_ += bytes;
      }
    }
    entry = slot;
  }
  if (entry->declined) return nullptr;
  std::lock_guard lock(entry->mutex);
  std::shared_ptr<uint8_t[]> layer = entry->layer;
  const bool spent = entry->expected >= 0 && entry->uses >= entry->expected;
  if (!layer) {
    layer = NewLayer(bytes, kind);  // transparent
    draw(layer.get());
    // A band beyond those counted (it never should) has the drawing made again for it alone.
    if (spent) return layer;
    entry->layer = layer;
  }
  // Freed once the last band to need it has it.
  if (++entry->uses == entry->expected) {
    entry->layer.reset();
    std::lock_guard shareLock(mutex_);
    layerBytes_ -= entry->bytes;
    entry->bytes = 0;
  }
  return layer;
}

}  // namespace vx::gfx
