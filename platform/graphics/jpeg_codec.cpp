#include "platform/graphics/jpeg_codec.h"

// jpeglib.h uses FILE without declaring it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/graphics/errors.h"

namespace vx::gfx {
namespace {

// libjpeg reports fatal errors through error_exit; it must not return, so it jumps back to the
// setjmp of the calling routine, which holds no objects with destructors between the two.
struct JumpErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
  auto* mgr = reinterpret_cast<JumpErrorManager*>(cinfo->err);
  std::longjmp(mgr->jump, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// Every scan of a progressive stream passes over the whole image, and a stream may repeat a
// scan of a few bytes thousands of times: the scans are limited by the work they cost, from
// 1000 for small images down to 64 for the largest (real streams have about ten).
struct ScanLimit {
  jpeg_progress_mgr base;
  int maxScans;
};

void CheckScanCount(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const auto* limit = reinterpret_cast<const ScanLimit*>(cinfo->progress);
  if (d->input_scan_number > limit->maxScans) (*cinfo->err->error_exit)(cinfo);
}

int MaxScansFor(uint64_t pixels) {
  return int(std::clamp<uint64_t>((uint64_t{1} << 31) / std::max<uint64_t>(pixels, 1), 64, 1000));
}

void InitErrors(JumpErrorManager& mgr) {
  jpeg_std_error(&mgr.base);
  mgr.base.error_exit = JumpOnError;
  mgr.base.emit_message = IgnoreMessage;
}

// Decodes into `out` (only the frame size into `info` when `out` is null); false on any libjpeg
// error. Kept free of destructible locals because of the longjmp.
bool DecodeInto(const uint8_t* data, size_t size, PixelBytes* out, JpegInfo& info,
                std::vector<uint8_t>& row) {
  jpeg_decompress_struct cinfo;
  JumpErrorManager err;
  InitErrors(err);
  cinfo.err = &err.base;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  if (!out) {
    jpeg_destroy_decompress(&cinfo);
    return info.width > 0 && info.height > 0;
  }
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // Blue, green, red, alpha bytes are the 0xAARRGGBB words of the output on this machine, so
  // libjpeg writes the pixels in place.
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  // Bound the memory a hostile header can ask for: the limit of every image of this layer.
  if (uint64_t{cinfo.image_width} * cinfo.image_height > (uint64_t{1} << 28)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  ScanLimit scans{};
  scans.base.progress_monitor = CheckScanCount;
  scans.maxScans = MaxScansFor(uint64_t{cinfo.image_width} * cinfo.image_height);
  cinfo.progress = &scans.base;
  jpeg_start_decompress(&cinfo);
  const int width = static_cast<int>(cinfo.output_width);
  const int height = static_cast<int>(cinfo.output_height);
  info.width = width;
  info.height = height;
  const int comps = cinfo.output_components;
  const bool adobeInverted = cmyk && cinfo.saw_Adobe_marker;
  // Every row is written: libjpeg fills what damaged data leaves out.
  out->resize(size_t(width) * height * 4);
  uint32_t* const pixels = reinterpret_cast<uint32_t*>(out->data());
  if (!cmyk) {
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rowPtr = reinterpret_cast<JSAMPROW>(pixels + size_t(cinfo.output_scanline) * width);
      jpeg_read_scanlines(&cinfo, &rowPtr, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
  }
  row.resize(size_t(width) * comps);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rowPtr = row.data();
    const int y = static_cast<int>(cinfo.output_scanline);
    jpeg_read_scanlines(&cinfo, &rowPtr, 1);
    uint32_t* dst = pixels + size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const uint8_t* s = row.data() + size_t(x) * comps;
      uint32_t c = s[0], m = s[1], yy = s[2], k = s[3];
      if (!adobeInverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
      // Inverted CMYK: each byte is 255 − ink, so the colour is the product of the inverses.
      const uint32_t r = c * k / 255, g = m * k / 255, b = yy * k / 255;
      dst[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

struct JpegBuffer {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~JpegBuffer() { std::free(data); }
};

// `bgr` and `line` are the caller's buffers for one row; no destructible locals (longjmp).
bool EncodeInto(const JpegRowSource& source, int width, int height, int quality, int xDpi, int yDpi,
                bool grayscale, JpegBuffer& buffer, std::vector<uint8_t>& bgr,
                std::vector<uint8_t>& line) {
  jpeg_compress_struct cinfo;
  JumpErrorManager err;
  InitErrors(err);
  cinfo.err = &err.base;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &buffer.data, &buffer.size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = grayscale ? 1 : 3;
  cinfo.in_color_space = grayscale ? JCS_GRAYSCALE : JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.density_unit = 1;
  cinfo.X_density = static_cast<UINT16>(std::clamp(xDpi, 1, 65535));
  cinfo.Y_density = static_cast<UINT16>(std::clamp(yDpi, 1, 65535));
  jpeg_start_compress(&cinfo, TRUE);
  line.resize(size_t(width));
  bgr.resize(size_t(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    source(int(cinfo.next_scanline), bgr.data());
    const uint8_t* src = bgr.data();
    JSAMPROW rowPtr = bgr.data();
    if (grayscale) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* p = src + x * 3;
        line[x] = static_cast<uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
      }
      rowPtr = line.data();
    }
    jpeg_write_scanlines(&cinfo, &rowPtr, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

bool ReadJpegInfo(const uint8_t* data, size_t size, JpegInfo& info) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::vector<uint8_t> row;
  return DecodeInto(data, size, nullptr, info, row);
}

PixelBytes DecodeJpegArgb(const uint8_t* data, size_t size, int& width, int& height) {
  PixelBytes out;
  std::vector<uint8_t> row;
  JpegInfo info;
  if (size < 4 || !DecodeInto(data, size, &out, info, row))
    throw EGraphicsError("Cannot decode JPEG image data");
  width = info.width;
  height = info.height;
  return out;
}

Bytes EncodeJpegRows(const JpegRowSource& source, int width, int height, int quality, int xDpi,
                     int yDpi, bool grayscale) {
  JpegBuffer buffer;
  std::vector<uint8_t> bgr, line;
  if (width <= 0 || height <= 0 || width > 65500 || height > 65500)
    throw EGraphicsError("JPEG images are limited to 65500 pixels a side");
  if (!EncodeInto(source, width, height, std::clamp(quality, 1, 100), xDpi, yDpi, grayscale, buffer,
                  bgr, line))
    throw EGraphicsError("JPEG compression failed");
  return Bytes(buffer.data, buffer.data + buffer.size);
}

Bytes EncodeJpegBgr(const uint8_t* rows, int width, int height, int64_t stride, int quality,
                    int xDpi, int yDpi, bool grayscale) {
  return EncodeJpegRows(
      [&](int y, uint8_t* out) { std::memcpy(out, rows + stride * y, size_t(width) * 3); }, width,
      height, quality, xDpi, yDpi, grayscale);
}

}  // namespace vx::gfx
