#include "engine/model/reader.h"

#include "engine/base/file_stream.h"
#include "engine/model/containers.h"
#include "engine/model/xref.h"

namespace vx {

TvxPDReader::TvxPDReader(TvxPDBaseDoc* doc) : doc_(doc) {}

// The table goes before the file window it reads.
TvxPDReader::~TvxPDReader() {
  xref_.reset();
}

void TvxPDReader::Open(TStream* stream) {
  xref_.reset();
  source_ = stream;
  OpenFile(MakeRef<TvxFileStream>(stream, 0, stream ? stream->GetSize() : 0, false));
}

void TvxPDReader::Open(std::shared_ptr<TStream> stream) {
  xref_.reset();
  source_ = stream.get();
  const int64_t size = stream ? stream->GetSize() : 0;
  OpenFile(MakeRef<TvxFileStream>(std::move(stream), 0, size, false));
}

void TvxPDReader::OpenFile(RefPtr<TvxFileStream> file) {
  file_ = std::move(file);
  // The table is in place while it is read, so that a reference met meanwhile (an indirect
  // /Length) reaches the entries read so far through the document.
  xref_ = std::make_unique<TvxPDXRef>(doc_, file_.get());
  try {
    xref_->ReadXRef();
  } catch (...) {
    xref_.reset();
    throw;
  }
}

PDObjectPtr TvxPDReader::GetObject(int32_t objNum) {
  if (!xref_) return nullptr;
  PDObjectPtr obj = xref_->FetchObject(objNum);
  if (!obj || obj->IsError()) return nullptr;
  obj->SetWritten(false);
  return obj;
}

std::unique_ptr<TvxPDDictionary> TvxPDReader::GetTrailerCopy() const {
  const TvxPDDictionary* trailer = xref_ ? xref_->GetTrailer() : nullptr;
  if (!trailer) return nullptr;
  PDObjectPtr copy = trailer->Clone();
  return std::unique_ptr<TvxPDDictionary>(static_cast<TvxPDDictionary*>(copy.release()));
}

}  // namespace vx
