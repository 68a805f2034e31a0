#pragma once

// What the engine skipped while reading or drawing a document (a content stream ended by an
// error, a form not drawn because it draws itself, a resource of the wrong kind): the program
// goes on as if nothing happened, and developers read the list through pdfprobe. The list is
// capped so that a hostile file cannot grow it without end; what passes the cap is counted.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/limits.h"

namespace vx {

struct TvxDiagnostic {
  std::string what;   // what was skipped and why
  std::string where;  // where: "page 3", "object 12", "form 40 0 R in page 1", ...
};

class TvxDiagnostics {
 public:
  static constexpr size_t kMaxEntries = limits::kDiagnostics;

  void Add(std::string what, std::string where) {
    if (entries_.size() >= kMaxEntries) {
      ++dropped_;
      return;
    }
    entries_.push_back({std::move(what), std::move(where)});
  }
  const std::vector<TvxDiagnostic>& Entries() const { return entries_; }
  // How many were not kept because the list was full.
  size_t Dropped() const { return dropped_; }
  void Clear() {
    entries_.clear();
    dropped_ = 0;
  }

 private:
  std::vector<TvxDiagnostic> entries_;
  size_t dropped_ = 0;
};

}  // namespace vx
