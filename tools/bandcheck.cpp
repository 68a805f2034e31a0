// bandcheck: plays pages in bands and whole and prints how far apart the two are, to check that
// banded playback keeps within its bound over many files.
//
//   bandcheck [--dpi 72,150,300] [--pages N] [--bound L] [--dump DIR] FILE...
//
// For each file, its first N pages (1 by default) at each resolution and quarter turn: one line
// "file page dpi rotation maxdiff over" where maxdiff is the largest difference of any channel
// of any pixel and over the count of pixels differing by more than L (2 by default). Files that
// do not open are listed as such. Exits 1 when any page is beyond the bound. --dump writes both
// bitmaps of a page beyond the bound into DIR as PPM files, to look at.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/component/pdf_document.h"

namespace {

struct Difference {
  int largest = 0;
  long over = 0;
};

Difference Compare(const vx::gfx::Bitmap& a, const vx::gfx::Bitmap& b, int bound) {
  Difference d;
  if (a.Width() != b.Width() || a.Height() != b.Height()) return {256, -1};
  for (int y = 0; y < a.Height(); ++y) {
    const uint8_t* ra = a.Row(y);
    const uint8_t* rb = b.Row(y);
    for (int x = 0; x < a.Width(); ++x) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(ra[4 * x + c] - rb[4 * x + c]));
      d.largest = std::max(d.largest, worst);
      if (worst > bound) ++d.over;
    }
  }
  return d;
}

void WritePpm(const std::string& path, const vx::gfx::Bitmap& b) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* p = b.Row(y) + 4 * x;  // B, G, R, A (opaque on a white page)
      const char rgb[3] = {char(p[2]), char(p[1]), char(p[0])};
      out.write(rgb, 3);
    }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> dpis{72, 150, 300};
  int pages = 1, bound = 2;
  std::vector<std::string> files;
  std::string dump;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--dpi" && i + 1 < argc) {
      dpis.clear();
      std::stringstream list(argv[++i]);
      for (std::string v; std::getline(list, v, ',');) dpis.push_back(std::atoi(v.c_str()));
    } else if (arg == "--pages" && i + 1 < argc) {
      pages = std::atoi(argv[++i]);
    } else if (arg == "--dump" && i + 1 < argc) {
      dump = argv[++i];
    } else if (arg == "--bound" && i + 1 < argc) {
      bound = std::atoi(argv[++i]);
    } else {
      files.push_back(arg);
    }
  }
  bool beyond = false;
  for (const std::string& file : files) {
    try {
      vx::TvxPDFDocument banded, whole;
      if (!banded.LoadFromFile(file) || !whole.LoadFromFile(file)) {
        std::printf("%s does-not-open\n", file.c_str());
        continue;
      }
      banded.RenderSettings.Banded = true;
      whole.RenderSettings.Banded = false;
      const int count = std::min<int>(pages, banded.PageCount());
      for (int page = 1; page <= count; ++page)
        for (int dpi : dpis)
          for (int rotation : {0, 90, 180, 270}) {
            const auto a = banded.RenderToBitmap(page, dpi, dpi, rotation);
            const auto b = whole.RenderToBitmap(page, dpi, dpi, rotation);
            const Difference d = Compare(a->Pixels, b->Pixels, bound);
            if (d.largest > bound) {
              beyond = true;
              if (!dump.empty()) {
                const std::string stem = dump + "/" + file.substr(file.find_last_of('/') + 1) +
                                         "-" + std::to_string(page) + "-" + std::to_string(dpi) +
                                         "-" + std::to_string(rotation);
                WritePpm(stem + "-banded.ppm", a->Pixels);
                WritePpm(stem + "-whole.ppm", b->Pixels);
              }
            }
            std::printf("%s %d %d %d %d %ld\n", file.c_str(), page, dpi, rotation, d.largest,
                        d.over);
            std::fflush(stdout);
          }
    } catch (const std::exception& e) {
      std::printf("%s raised %s\n", file.c_str(), e.what());
    }
  }
  return beyond ? 1 : 0;
}
