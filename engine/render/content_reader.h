#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/objects.h"
#include "engine/render/operand.h"

namespace vx {

class TvxPDBaseDoc;
class TvxStream;

// Where one operand lives while it waits for its operator: numbers in the operand itself,
// names and strings in `storage` (kept between operands, so a warm slot allocates nothing),
// arrays and dictionaries as objects.
struct TvxOperandSlot {
  TvxOperand operand;
  std::string storage;
  PDObjectPtr object;

  // Points the operand back at this slot's own storage and object (after a move).
  void Bind();
};

// The tokens of a content stream read straight from its decoded bytes: operands into slots,
// operators by name. The same token rules as the document lexer (numbers that wrap, names of
// at most 127 bytes with # escapes, literal and hex strings), without a heap object per token;
// arrays and dictionaries become PDF objects, with "n g R" inside them as references.
class TvxContentReader {
 public:
  enum class Token { End, Operand, Operator };

  TvxContentReader(TvxStream* stream, TvxPDBaseDoc* doc) : stream_(stream), doc_(doc) {}

  // The next token: an operand is written into `slot`, an operator's name is OperatorName().
  Token Next(TvxOperandSlot& slot);
  // Valid until the next call.
  std::string_view OperatorName() const { return {keyword_, static_cast<size_t>(keywordLength_)}; }
  TvxStream* GetStream() const { return stream_; }

 private:
  // The next PDF object inside an array or a dictionary; nullptr at the end of the data.
  // Sets `closer` when the token was "]" or ">>" instead.
  PDObjectPtr ReadObject(int depth, std::string_view& closer);
  // The objects up to `end` ("]" or ">>") or the end of the data.
  std::vector<PDObjectPtr> ReadItems(int depth, std::string_view end);
  PDObjectPtr ReadArray(int depth);
  PDObjectPtr ReadDictionary(int depth);
  // Skips blanks and comments; the first byte of the token, or -1 at the end.
  int SkipSpace();
  void ReadNumber(int first, TvxOperand& out);
  // Regular bytes after `first` (or none when -1) into keyword_, as the lexer cuts them.
  void ReadKeyword(int first);

  TvxStream* stream_;
  TvxPDBaseDoc* doc_;
  char keyword_[128];
  int keywordLength_ = 0;
};

}  // namespace vx
