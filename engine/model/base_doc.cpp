#include "engine/model/base_doc.h"

#include <algorithm>

namespace vx {

TvxPDBaseObject* TvxPDBaseDoc::GetObject(int32_t objNum) {
  if (IsLoading(objNum) || loading_.size() >= kMaxLoadDepth) return nullptr;
  loading_.push_back(objNum);
  struct Done {
    std::vector<int32_t>& loading;
    ~Done() { loading.pop_back(); }
  } done{loading_};
  return LoadObject(objNum);
}

bool TvxPDBaseDoc::IsLoading(int32_t objNum) const {
  return std::find(loading_.begin(), loading_.end(), objNum) != loading_.end();
}

}  // namespace vx
