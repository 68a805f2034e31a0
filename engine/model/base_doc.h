#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/object.h"
#include "engine/base/stream.h"

namespace vx {

class TvxPDBaseObject;

// What the object model and the parser need of a document: indirect objects by number and
// the decryption of an encrypted document's strings and stream data. The base document
// implements it; tests implement it with a map of objects.
class TvxPDBaseDoc : public TvxObject {
 public:
  // Nested loads deeper than this (a chain of indirect objects each needing the next to be
  // read) answer nothing, so hostile files cannot exhaust the stack.
  static constexpr int kMaxLoadDepth = 32;

  TvxPDBaseDoc() = default;
  TvxPDBaseDoc(const TvxPDBaseDoc&) = delete;
  TvxPDBaseDoc& operator=(const TvxPDBaseDoc&) = delete;
  ~TvxPDBaseDoc() override = default;

  // The indirect object `objNum`, owned by the document; nullptr when the document has none,
  // cannot read it, or is reading that very object right now: a reference back into an
  // object being loaded (such as a stream whose /Length names the stream itself) answers
  // nothing instead of recursing without end.
  TvxPDBaseObject* GetObject(int32_t objNum);
  // Whether `objNum` is being loaded (a GetObject for it is under way).
  bool IsLoading(int32_t objNum) const;

  // True when strings and stream data of the file are encrypted.
  virtual bool IsEncrypted() const { return false; }
  // Wraps the raw data of stream object objNum/genNum in the decrypting stage, which owns
  // `data`; the data itself when the document is not encrypted.
  virtual StreamRef MakeDecryptStream(StreamRef data, int32_t objNum, int32_t genNum) {
    return data;
  }
  // The decrypted bytes of a string inside object objNum/genNum; unchanged when the document
  // is not encrypted.
  virtual std::string DecryptString(std::string bytes, int32_t objNum, int32_t genNum) {
    return bytes;
  }

  // Writer side. Whether the object read as `objNum` has already been written out.
  virtual bool IsObjectWritten(int32_t objNum) const { return false; }
  // Whether strings and stream data are to be written encrypted (an encrypted document, or
  // encryption settings enabled for saving).
  virtual bool EncryptsOutput() const { return false; }
  // The bytes of a string or stream data as written inside object objNum/genNum.
  virtual std::string EncryptString(std::string bytes, int32_t objNum, int32_t genNum) {
    return bytes;
  }

 protected:
  // Finds or reads the object `objNum` (the cache, or the file). GetObject never calls it
  // for a number that is already being loaded.
  virtual TvxPDBaseObject* LoadObject(int32_t objNum) = 0;

 private:
  std::vector<int32_t> loading_;
};

}  // namespace vx
