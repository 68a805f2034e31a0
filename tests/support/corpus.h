#pragma once

// Walks the shared real-world corpus: one entry of expectations.jsonl per file, each with a fresh
// document that is offered the file's password once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/component/pdf_document.h"
#include "support/corpus_password.h"
#include "support/json.h"

namespace vxtest {

inline const std::filesystem::path kCorpusDir = RASTRIX_CORPUS_DIR;

struct CorpusFile {
  std::string name;            // as listed, also the name of the trace scope
  std::filesystem::path path;  // the PDF file itself
  const Json& expected;        // the whole entry of expectations.jsonl
};

// The process's peak resident memory so far, in MB: after a walk in one process it bounds what
// any one file took.
inline double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Calls visit(file, pdf) for every listed file, under a trace naming it. Returns false when there
// is no corpus, for the caller to skip.
template <class Visit>
bool ForEachCorpusFile(Visit&& visit) {
  const std::filesystem::path list = kCorpusDir / "expectations.jsonl";
  if (!std::filesystem::exists(list)) return false;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const Json e = Json::Parse(line);
    const CorpusFile file{e["file"].text, kCorpusDir / "pdf" / e["file"].text, e};
    SCOPED_TRACE(file.name);
    vx::TvxPDFDocument pdf;
    OfferPasswordOnce(pdf, e["password"].text);
    visit(file, pdf);
  }
  return true;
}

}  // namespace vxtest
