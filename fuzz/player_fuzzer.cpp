// The metafile player on recorded metafiles: the input is the bytes of an EMF file carrying
// EMF+ records (the seeds are pages recorded by the image device), played onto a small bitmap
// with the frame scaled to it and turned by a right angle taken from the input's length.
// Refusing the header with an engine exception is an answer; records that cannot be drawn
// must spoil only themselves.
#include <cstddef>
#include <cstdint>

#include "engine/base/exceptions.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  try {
    const vx::gfx::MetafilePtr metafile =
        vx::gfx::Metafile::FromBytes(vx::Bytes(data, data + size));
    if (!metafile) return 0;
    static constexpr int kRotations[] = {0, 90, 180, 270, -90};
    const int rotation = kRotations[size % 5];
    const vx::gfx::Bitmap bitmap = vx::gfx::RenderMetafile(*metafile, 96, 64, rotation);
    if (bitmap.Width() != 96 || bitmap.Height() != 64) __builtin_trap();
  } catch (const vx::Exception&) {
    // Not an EMF file.
  }
  return 0;
}
