#pragma once

// Notes on the document's diagnostics list what drawing leaves out on purpose (a part that
// refers to itself, a table too large to hold), so developers can find why a colour is
// missing.
#include <string>
#include <utility>

#include "engine/model/base_doc.h"
#include "engine/model/objects.h"

namespace vx {

inline void NoteSkipped(TvxPDBaseDoc* doc, const TvxPDBaseObject* obj, std::string what) {
  if (!doc) return;
  doc->GetDiagnostics().Add(std::move(what), obj && obj->IsIndirect()
                                                 ? "object " + std::to_string(obj->GetObjNum())
                                                 : std::string());
}

}  // namespace vx
