#pragma once

#include <cstdint>
#include <memory>

#include "engine/base/object.h"
#include "engine/base/ref_ptr.h"
#include "engine/model/objects.h"

namespace vx {

class TStream;
class TvxFileStream;
class TvxPDBaseDoc;
class TvxPDDictionary;
class TvxPDXRef;

// Opens a PDF file's bytes for a document: reads its cross-reference data and hands out its
// objects one by one. Objects that cannot be read come back as nothing.
class TvxPDReader : public TvxObject {
 public:
  // `doc` (not owned, may be null) resolves references and decrypts for the objects read.
  explicit TvxPDReader(TvxPDBaseDoc* doc);
  ~TvxPDReader() override;
  TvxPDReader(const TvxPDReader&) = delete;
  TvxPDReader& operator=(const TvxPDReader&) = delete;

  // Reads the cross-reference data of `stream` (not owned; it must outlive the reader and
  // every object read from it). The exceptions of the cross-reference reading pass to the
  // caller; the reader then has no table.
  void Open(TStream* stream);
  // The same over a shared stream: every window onto it, and so every object's data, keeps
  // the stream alive, also past the reader and its document.
  void Open(std::shared_ptr<TStream> stream);

  // Object `objNum`, owned by the caller, with its written flag cleared; nullptr when the
  // file does not hold it (or before Open). Exceptions while it is parsed pass.
  PDObjectPtr GetObject(int32_t objNum);
  // A copy of the newest trailer dictionary, owned by the caller; nullptr when there is none.
  std::unique_ptr<TvxPDDictionary> GetTrailerCopy() const;

  TvxPDXRef* GetXRef() const { return xref_.get(); }
  TStream* GetSourceStream() const { return source_; }

 private:
  void OpenFile(RefPtr<TvxFileStream> file);

  TvxPDBaseDoc* doc_;
  TStream* source_ = nullptr;
  RefPtr<TvxFileStream> file_;
  std::unique_ptr<TvxPDXRef> xref_;
};

}  // namespace vx
