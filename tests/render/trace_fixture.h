#pragma once

// Small one-page documents built in memory, drawn through the recording device.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/page_display.h"
#include "model/pdf_builder.h"
#include "support/pdf_text.h"
#include "tools/trace/recording_device.h"

namespace vxtest {

struct OnePage {
  // Content streams, objects 4, 5, ... in order; /Contents is their array (one stream: the
  // reference itself) unless `contents` says otherwise.
  std::vector<std::string> streams;
  std::string contents;
  std::string resources = "<< >>";
  std::string pageExtra;     // further page entries: /Annots, /Rotate ...
  std::string catalogExtra;  // further catalog entries: /AcroForm ...
  // Further objects by number (from 20 on, to keep clear of the streams).
  std::map<int, std::string> objects;

  std::string Build() const {
    PdfBuilder b;
    b.text = "%PDF-1.7\n";
    std::string refs;
    for (size_t i = 0; i < streams.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
    std::string c = contents;
    if (c.empty()) c = streams.size() == 1 ? refs : "[" + refs + "]";
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    b.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " + resources +
                 " /Contents " + c + " " + pageExtra + " >>");
    int last = 3;
    for (size_t i = 0; i < streams.size(); ++i) {
      last = static_cast<int>(4 + i);
      b.Obj(last, Stream("", streams[i]));
    }
    for (const auto& [n, body] : objects) {
      b.Obj(n, body);
      last = std::max(last, n);
    }
    const int64_t xref = b.Table(last + 1, "/Root 1 0 R");
    return b.Finish(xref);
  }
};

// A loaded document and the trace of its first page.
struct Traced {
  std::unique_ptr<vx::TvxPDDocument> doc;
  std::vector<std::string> lines;
  std::string error;  // what escaped DisplayPage, if anything

  // Lines that start with `op` followed by a blank or the end.
  std::vector<std::string> Of(const std::string& op) const {
    std::vector<std::string> r;
    for (const std::string& l : lines)
      if (l.compare(0, op.size(), op) == 0 && (l.size() == op.size() || l[op.size()] == ' '))
        r.push_back(l);
    return r;
  }
  // The operation names, in order, without the start of every stream (SetDefaultMatrix is
  // not traced; UpdateAll's seventeen updates are dropped when `dropUpdateAll`).
  std::vector<std::string> Ops() const {
    std::vector<std::string> r;
    for (const std::string& l : lines) r.push_back(l.substr(0, l.find(' ')));
    return r;
  }
};

inline std::unique_ptr<vx::TvxPDDocument> LoadBytes(const std::string& pdf) {
  auto doc = std::make_unique<vx::TvxPDDocument>();
  doc->Load(std::make_shared<vx::TMemoryStream>(pdf));
  return doc;
}

template <class Setup>
Traced TraceWith(const std::string& pdf, Setup setup, bool annotations = true) {
  Traced t;
  t.doc = LoadBytes(pdf);
  std::ostringstream out;
  vx::TvxRecordingDevice device(out);
  setup(device);
  try {
    vx::DisplayPage(*t.doc->GetPage(1), &device, 0, 72, 72, false, annotations);
  } catch (const std::exception& e) {
    t.error = e.what();
  }
  std::istringstream in(out.str());
  for (std::string l; std::getline(in, l);) t.lines.push_back(l);
  return t;
}

inline Traced Trace(const std::string& pdf) {
  return TraceWith(pdf, [](vx::TvxRecordingDevice&) {});
}

// The trace of one content stream on a page without resources.
inline Traced TraceContent(const std::string& content) {
  OnePage p;
  p.streams = {content};
  return Trace(p.Build());
}

}  // namespace vxtest
