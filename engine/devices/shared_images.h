#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <tuple>

#include "engine/render/color_space.h"
#include "platform/graphics/image.h"

namespace vx {

// Decoded images kept from page to page of one document, so that an image drawn on several
// pages is decoded once. Bounded in bytes of pixels: the least recently drawn go first, and an
// image larger than a quarter of the bound is not kept.
class TvxSharedImages {
 public:
  static constexpr size_t kDefaultBytes = size_t{32} << 20;

  // An image stream by object number; an image mask also by the fill colour that paints it.
  struct Key {
    int32_t objectNumber = 0;
    bool painted = false;
    TvxRGB fill{};
    bool premultiplied = false;  // held as the player draws it (gfx::Image::FromPixelBytes)
    bool operator<(const Key& o) const {
      return std::tie(objectNumber, painted, fill, premultiplied) <
             std::tie(o.objectNumber, o.painted, o.fill, o.premultiplied);
    }
  };

  explicit TvxSharedImages(size_t maxBytes = kDefaultBytes) : maxBytes_(maxBytes) {}

  gfx::ImagePtr Find(const Key& key);
  void Add(const Key& key, gfx::ImagePtr image);
  size_t Bytes() const;

 private:
  struct Entry {
    Key key;
    gfx::ImagePtr image;
    size_t bytes;
  };
  mutable std::mutex mutex_;
  size_t maxBytes_;
  size_t bytes_ = 0;
  std::list<Entry> entries_;  // the most recently drawn first
  std::map<Key, std::list<Entry>::iterator> index_;
};

}  // namespace vx
