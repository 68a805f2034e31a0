// pdfprobe: loads a PDF file through the document component and prints what it found, for
// tests, benchmarks and anyone checking the engine against other readers.
//
//   pdfprobe [--password P] FILE             one JSON object: loaded, error, encrypted,
//                                            version, pages, sizes (points), rotations
//   pdfprobe [--password P] --stream N FILE  the decoded data of stream object N
//   pdfprobe [--password P] --outline FILE   the outline: one line per item in tree order,
//                                            two blanks of indent per level, the title in
//                                            UTF-8, a tab and the destination's page (0 when
//                                            it has none)
//   pdfprobe [--password P] --trace N FILE   every call the interpreter makes to a device
//                                            while page N is drawn (annotations included),
//                                            one line per call (tools/trace/recording_device.h)
//   pdfprobe [--password P] --diagnostics FILE what the engine skipped while loading the
//                                            file and measuring its pages: one line each,
//                                            where, a tab, what; then "N more dropped" when
//                                            the list was full
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/unicode_text.h"
#include "engine/component/pdf_document.h"
#include "engine/model/base_doc.h"
#include "engine/model/bookmark.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/page_display.h"
#include "tools/trace/recording_device.h"

namespace {

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Number(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: pdfprobe [--password P] [--stream N | --outline | --diagnostics | --trace N] "
      "FILE\n");
  return 2;
}

// A whole decimal number within [low, INT32_MAX] (a larger one must not wrap round onto
// another object or page); -1 for anything else.
long ParseNumber(const char* text, long low) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  return end == text || *end || errno || v < low || v > INT32_MAX ? -1 : v;
}

}  // namespace

int main(int argc, char** argv) {
  std::string password, file;
  bool havePassword = false;
  long streamNum = -1;
  long tracePage = -1;
  bool outline = false;
  bool diagnostics = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--password") && i + 1 < argc) {
      password = argv[++i];
      havePassword = true;
    } else if (!std::strcmp(argv[i], "--stream") && i + 1 < argc) {
      streamNum = ParseNumber(argv[++i], 0);
      if (streamNum < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--trace") && i + 1 < argc) {
      tracePage = ParseNumber(argv[++i], 1);
      if (tracePage < 0) return Usage();
    } else if (!std::strcmp(argv[i], "--outline")) {
      outline = true;
    } else if (!std::strcmp(argv[i], "--diagnostics")) {
      diagnostics = true;
    } else if (file.empty()) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();

  vx::TvxPDFDocument pdf;
  // The password is given once; a second request gives up.
  pdf.OnPassword = [&](vx::TvxCustomPDFDocument*, std::string& p, bool& cont, int tries) {
    if (havePassword && tries == 0)
      p = password;
    else
      cont = false;
  };
  bool loaded = false;
  std::string error;
  try {
    loaded = pdf.LoadFromFile(file);
  } catch (const vx::Exception& e) {
    error = std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    error = std::string("Exception: ") + e.what();
  }

  if (outline) {
    if (!loaded) {
      std::fprintf(stderr, "pdfprobe: not loaded%s%s\n", error.empty() ? "" : ": ", error.c_str());
      return 2;
    }
    try {
      pdf.ForEachOutline([](vx::TvxPDFOutline& item, int depth) {
        const vx::TvxPDFDestination* dest = item.GetDestination();
        std::string title =
            item.GetBookmark() ? vx::WideToUtf8(item.GetBookmark()->GetTitleW()) : std::string();
        std::cout << std::string(static_cast<size_t>(depth) * 2, ' ') << title << '\t'
                  << (dest ? dest->PageNo : 0) << '\n';
      });
    } catch (const vx::Exception& e) {
      std::cout.flush();
      std::fprintf(stderr, "pdfprobe: %s: %s\n", e.ClassName(), e.Message().c_str());
      return 2;
    }
    return 0;
  }

  if (tracePage > 0) {
    vx::TvxPDDocument* doc = pdf.GetDocument();
    vx::TvxPDPage* page = nullptr;
    try {
      page = loaded && doc ? doc->GetPage(static_cast<int32_t>(tracePage)) : nullptr;
    } catch (const vx::Exception& e) {
      error = std::string(e.ClassName()) + ": " + e.Message();
    }
    if (!page) {
      std::fprintf(stderr, "pdfprobe: no page %ld%s%s\n", tracePage, error.empty() ? "" : ": ",
                   error.c_str());
      return 2;
    }
    vx::TvxRecordingDevice device(std::cout);
    try {
      vx::DisplayPage(*page, &device, 0, 72, 72, false, true);
    } catch (const std::exception& e) {
      std::cout.flush();
      std::fprintf(stderr, "pdfprobe: page %ld failed: %s\n", tracePage, e.what());
      return 2;
    }
    return 0;
  }

  if (streamNum >= 0) {
    vx::TvxPDDocument* doc = pdf.GetDocument();
    vx::TvxPDBaseObject* obj = loaded && doc && doc->GetBaseDoc()
                                   ? doc->GetBaseDoc()->GetObject(static_cast<int32_t>(streamNum))
                                   : nullptr;
    vx::TvxPDStream* stream = vx::AsStream(obj);
    if (!stream) {
      std::fprintf(stderr, "pdfprobe: object %ld is not a stream%s%s\n", streamNum,
                   error.empty() ? "" : ": ", error.c_str());
      return 2;
    }
    try {
      stream->Reset();
      const vx::Bytes data = stream->GetStream() ? stream->GetStream()->ReadAll() : vx::Bytes{};
      std::fwrite(data.data(), 1, data.size(), stdout);
    } catch (const vx::Exception& e) {
      std::fprintf(stderr, "pdfprobe: %s: %s\n", e.ClassName(), e.Message().c_str());
      return 2;
    }
    return 0;
  }

  std::string sizes = "[", rotations = "[";
  int32_t pages = 0;
  if (loaded) {
    try {
      pages = pdf.PageCount();
      for (int32_t n = 1; n <= pages; ++n) {
        const vx::TvxPageSize s = pdf.GetPageSize(n, vx::muPoints);
        sizes += (n > 1 ? ", [" : "[") + Number(s.Width) + ", " + Number(s.Height) + "]";
        rotations += (n > 1 ? ", " : "") + std::to_string(pdf.GetPageRotation(n));
      }
    } catch (const vx::Exception& e) {
      error = std::string(e.ClassName()) + ": " + e.Message();
    }
  }
  sizes += "]";
  rotations += "]";
  const vx::TvxPDDocument* doc = pdf.GetDocument();
  if (diagnostics) {
    if (!loaded || !doc || !doc->GetBaseDoc()) {
      std::fprintf(stderr, "pdfprobe: not loaded%s%s\n", error.empty() ? "" : ": ", error.c_str());
      return 2;
    }
    const vx::TvxDiagnostics& list = doc->GetBaseDoc()->GetDiagnostics();
    for (const vx::TvxDiagnostic& d : list.Entries())
      std::cout << d.where << '\t' << d.what << '\n';
    if (list.Dropped() > 0) std::cout << list.Dropped() << " more dropped\n";
    return 0;
  }
  std::cout << "{\"loaded\": " << (loaded ? "true" : "false")
            << ", \"error\": " << (error.empty() ? "null" : JsonString(error))
            << ", \"encrypted\": " << (pdf.IsEncrypted() ? "true" : "false")
            << ", \"version\": " << (doc ? doc->GetMinorVersion() : 0) << ", \"pages\": " << pages
            << ", \"sizes\": " << sizes << ", \"rotations\": " << rotations << "}" << std::endl;
  return 0;
}
