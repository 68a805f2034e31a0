/*
 * Keeps decoded images in a list ordered by last use plus a map from key to list position; every
 * method locks the mutex, and a hit or an add moves the entry to the front.
 */
#include "engine/devices/shared_images.h"

namespace vx {

gfx::ImagePtr TvxSharedImages::Find(const Key& key) {
  std::lock_guard lock(mutex_);
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, it->second);
  return it->second->image;
}

void TvxSharedImages::Add(const Key& key, gfx::ImagePtr image) {
  if (!image) return;
  // The pixels as decoded, whether or not a JPEG image has been decoded yet.
  const size_t bytes = image->HeldBytes();
  if (bytes > maxBytes_ / 4) return;
  std::lock_guard lock(mutex_);
  if (auto it = index_.find(key); it != index_.end()) {
    bytes_ -= it->second->bytes;
    entries_.erase(it->second);
    index_.erase(it);
  }
  entries_.push_front({key, std::move(image), bytes});
  index_[key] = entries_.begin();
  bytes_ += bytes;
  // Evicts from the back until the total fits; the entry just added stays, as it is at most a
  // quarter of the bound.
  while (bytes_ > maxBytes_) {
    const Entry& last = entries_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    entries_.pop_back();
  }
}

size_t TvxSharedImages::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace vx
