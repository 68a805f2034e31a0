#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/objects.h"

namespace vx {

class TvxPDBaseDoc;
class TvxPDStream;
class TvxPDXRef;

// The objects of one object stream (/Type /ObjStm), parsed in order as far as requests
// reach: a large stream whose first objects are all that loading needs costs no more than
// those. A stream that cannot be read stays empty, so that every request for one of its
// objects gives an error object.
class TvxObjectStream {
 public:
  // Fetches object `streamNum` through `xref` and reads the header of its objects.
  TvxObjectStream(TvxPDXRef& xref, int32_t streamNum);
  ~TvxObjectStream();
  TvxObjectStream(const TvxObjectStream&) = delete;
  TvxObjectStream& operator=(const TvxObjectStream&) = delete;

  // A clone (owned by the caller) of the object at `index` when the header lists `objNum`
  // there; otherwise a new TvxPDError.
  PDObjectPtr GetObject(int32_t index, int32_t objNum);
  // The object itself for the first request of `index` (its number checked as GetObject
  // checks it): the caller owns it and the stream keeps nothing (error objects and stray
  // tokens are copied instead). nullptr when it was taken before, so that the caller can
  // parse the stream again.
  PDObjectPtr TakeObject(int32_t index, int32_t objNum);
  int32_t GetStreamNum() const { return streamNum_; }
  // The number of objects the header lists.
  int32_t GetCount() const { return static_cast<int32_t>(numbers_.size()); }

 private:
  class Reader;

  void ReadHeader(TvxPDXRef& xref);
  // Parses the objects up to and including `index` that are not parsed yet; false when the
  // data gave out before `index`. Exceptions of the data pass through.
  bool ParseUpTo(int32_t index);
  void StopReading();

  int32_t streamNum_;
  TvxPDBaseDoc* doc_ = nullptr;
  PDObjectPtr stream_;              // the object stream itself, whose data is read on demand
  std::unique_ptr<Reader> reader_;  // where the next object to parse begins
  std::vector<int32_t> numbers_;
  std::vector<int64_t> offsets_;
  std::vector<PDObjectPtr> objects_;  // the objects parsed so far, in header order
};

}  // namespace vx
