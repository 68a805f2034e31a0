#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/base/limits.h"
#include "engine/base/recursion_guard.h"
#include "engine/model/lexer.h"
#include "engine/model/objects.h"

namespace vx {

class TvxPDBaseDoc;
class TvxPDDictionary;

// Builds PDF objects from a lexer's tokens with two tokens of look-ahead: arrays,
// dictionaries, indirect references, stream objects over their filter chains, and strings
// decrypted for encrypted documents. Broken syntax gives error objects and cut-short
// containers, never an exception of its own.
class TvxPDParser : public TvxObject {
 public:
  // Arrays and dictionaries nested deeper than this read as error objects.
  static constexpr int kMaxNesting = limits::kObjectNesting;

  // Resets the lexer's stream and reads the first two tokens. `doc` (may be null) resolves
  // references, decrypts and owns nothing here; new containers are bound to it.
  TvxPDParser(TvxPDBaseDoc* doc, std::unique_ptr<TvxPDLexer> lexer, bool allowStreams);

  // The next object, owned by the caller. A non-empty `fileKey` asks for strings to be
  // decrypted (an object of an encrypted document read from the file body); objNum/genNum
  // are the numbers of the indirect object being read, which key the decryption.
  PDObjectPtr GetObj(std::string_view fileKey = {}, int32_t objNum = 0, int32_t genNum = 0);

  // The lexer's stream: the content interpreter reads inline image data from it.
  TvxStream* GetStream() const { return lexer_->GetStream(); }
  TvxPDLexer* GetLexer() const { return lexer_.get(); }

 private:
  struct Key {
    std::string_view fileKey;
    int32_t objNum;
    int32_t genNum;
  };

  void Shift();
  PDObjectPtr ReadArray(const Key& key);
  PDObjectPtr ReadDictionary(const Key& key);
  PDObjectPtr ReadReference();
  PDObjectPtr DecryptString(const Key& key);
  // The dictionary is complete, the current token is ">>" and the next "stream".
  PDObjectPtr MakeStream(std::unique_ptr<TvxPDDictionary> dict, const Key& key);
  PDObjectPtr TakeCurrent();

  TvxPDBaseDoc* doc_;
  std::unique_ptr<TvxPDLexer> lexer_;
  PDObjectPtr current_;
  PDObjectPtr next_;
  // Inline images: 1 once ID is current, 2 after it was consumed; the look-ahead meanwhile
  // holds placeholder nulls so that the image data stays unread.
  int inlineImage_ = 0;
  bool allowStreams_;
  // The arrays and dictionaries being read around the current token.
  TvxRecursionGuard nesting_{kMaxNesting};
};

}  // namespace vx
