#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/objects.h"

namespace vx {

class TvxPDBaseDoc;
class TvxPDStream;
class TvxPDXRef;

// The parsed objects of one object stream (/Type /ObjStm). A stream that cannot be read
// stays empty, so that every request for one of its objects gives an error object.
class TvxObjectStream {
 public:
  // Fetches object `streamNum` through `xref` and parses all of its objects.
  TvxObjectStream(TvxPDXRef& xref, int32_t streamNum);

  // A clone (owned by the caller) of the object at `index` when the header lists `objNum`
  // there; otherwise a new TvxPDError.
  PDObjectPtr GetObject(int32_t index, int32_t objNum) const;
  int32_t GetStreamNum() const { return streamNum_; }
  int32_t GetCount() const { return static_cast<int32_t>(objects_.size()); }

 private:
  void Parse(TvxPDStream& stream, TvxPDBaseDoc* doc);

  int32_t streamNum_;
  std::vector<int32_t> numbers_;
  std::vector<PDObjectPtr> objects_;
};

}  // namespace vx
