#include "engine/model/xref.h"

#include <algorithm>

namespace vx {

const TvxPDXRefEntry* TvxPDXRef::GetEntry(int32_t objNum) const {
  if (objNum < 0 || objNum >= GetCount()) return nullptr;
  return &entries_[static_cast<size_t>(objNum)];
}

void TvxPDXRef::SetEntry(int32_t objNum, const TvxPDXRefEntry& entry) {
  if (objNum < 0) return;
  if (objNum >= GetCount()) {
    size_t n = std::max<size_t>(entries_.size(), 16);
    while (n <= static_cast<size_t>(objNum)) n *= 2;
    entries_.resize(n);
  }
  entries_[static_cast<size_t>(objNum)] = entry;
  maxObjNum_ = std::max(maxObjNum_, objNum);
  changed_ = true;
}

}  // namespace vx
