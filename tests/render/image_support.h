#pragma once

// Helpers of the image tests: image streams made from dictionary text and data, the PAM
// files the fixture script writes, and the pixels of decoded bitmaps as RGBA.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/bmp.h"
#include "engine/base/memory_stream.h"
#include "engine/filters/filter_manager.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"
#include "support/temp_dir.h"

namespace vxtest {

using Rgba = std::array<uint8_t, 4>;

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;
  const Rgba& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline std::string ImageDataPath(const std::string& name) {
  return std::string(RASTRIX_TEST_DATA_DIR) + "/render/images/" + name;
}

inline std::unique_ptr<vx::TvxPDDictionary> ParseDict(const std::string& text,
                                                      vx::TvxPDBaseDoc* doc = nullptr) {
  auto lexer = std::make_unique<vx::TvxPDLexer>(
      vx::TvxMemoryStream::FromBytes(vx::Bytes(text.begin(), text.end())));
  vx::PDObjectPtr o = vx::TvxPDParser(doc, std::move(lexer), false).GetObj();
  if (!o || !o->IsDictionary()) return nullptr;
  return std::unique_ptr<vx::TvxPDDictionary>(static_cast<vx::TvxPDDictionary*>(o.release()));
}

// A stream object over `data` decoded through the filters `dictText` names.
inline std::unique_ptr<vx::TvxPDStream> MakeImageStream(const std::string& dictText, vx::Bytes data,
                                                        vx::TvxPDBaseDoc* doc = nullptr) {
  return vx::TvxPDFilterManager::MakeDecodedStream(ParseDict(dictText, doc),
                                                   vx::TvxMemoryStream::FromBytes(std::move(data)));
}

// A PAM file of RGB_ALPHA tuples as make_fixtures.py writes it.
inline RgbaImage ReadPam(const std::string& path) {
  const std::string s = ReadFile(path);
  RgbaImage img;
  std::sscanf(s.c_str(), "P7\nWIDTH %d\nHEIGHT %d", &img.width, &img.height);
  const size_t at = s.find("ENDHDR\n") + 7;
  for (size_t i = at; i + 3 < s.size(); i += 4)
    img.pixels.push_back({static_cast<uint8_t>(s[i]), static_cast<uint8_t>(s[i + 1]),
                          static_cast<uint8_t>(s[i + 2]), static_cast<uint8_t>(s[i + 3])});
  return img;
}

// The pixels of a bitmap as RGBA; palette images and 24-bit ones are opaque.
inline RgbaImage ToRgba(const vx::BmpImage& bmp) {
  RgbaImage img;
  img.width = bmp.width;
  img.height = bmp.height;
  for (int y = 0; y < bmp.height; ++y) {
    const uint8_t* row = bmp.Row(y);
    for (int x = 0; x < bmp.width; ++x) {
      if (bmp.bitsPerPixel == 32) {
        const uint8_t* p = row + 4 * x;
        img.pixels.push_back({p[2], p[1], p[0], p[3]});
      } else if (bmp.bitsPerPixel == 24) {
        const uint8_t* p = row + 3 * x;
        img.pixels.push_back({p[2], p[1], p[0], 255});
      } else {
        uint32_t index = bmp.bitsPerPixel == 8 ? row[x] : (row[x >> 3] >> (7 - (x & 7))) & 1;
        const uint32_t c = index < bmp.palette.size() ? bmp.palette[index] : 0;
        img.pixels.push_back({static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                              static_cast<uint8_t>(c), 255});
      }
    }
  }
  return img;
}

inline vx::Bytes HexBytes(const std::string& hex) {
  vx::Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace vxtest
