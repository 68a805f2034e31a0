#include <cairo.h>

#include <mutex>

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

std::shared_ptr<uint8_t[]> BandShare::Layer(size_t record, int left, int top, int bottom,
                                            const std::function<void(uint8_t*)>& draw) {
  std::shared_ptr<LayerEntry> entry;
  {
    std::lock_guard lock(mutex_);
    std::shared_ptr<LayerEntry>& slot = layers_[{record, left, top}];
    if (!slot) {
      slot = std::make_shared<LayerEntry>();
      // Bands are bandRows_ tall from row 0: those that hold a row of [top, bottom).
      slot->expected = bandRows_ > 0 ? (bottom - 1) / bandRows_ - top / bandRows_ + 1 : -1;
    }
    entry = slot;
  }
  std::lock_guard lock(entry->mutex);
  std::shared_ptr<uint8_t[]> layer = entry->layer;
  if (!layer) {
    const size_t bytes = size_t(bottom - top) * size_t(width_) * 4;
    layer = std::shared_ptr<uint8_t[]>(new uint8_t[bytes]());  // transparent
    draw(layer.get());
    entry->layer = layer;
  }
  // Freed once the last band to need it has it.
  if (++entry->uses == entry->expected) entry->layer.reset();
  return layer;
}

}  // namespace vx::gfx
