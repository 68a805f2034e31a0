/*
 * Splits a content stream into operands and operators for the content interpreter. Next returns
 * numbers, names, strings, booleans and null as operands, reads whole arrays and dictionaries into
 * objects held by the slot, and returns every other keyword as an operator whose text OperatorName
 * gives. Name and string text lives in the slot's storage, which the operand's text views, and
 * keywords live in one buffer shared by all reads, so both stay valid only until the next read.
 * Nested containers go through ReadObject and ReadItems with a depth limit, and "n g R" inside
 * them becomes an indirect reference.
 */
#include "engine/render/content_reader.h"

#include "engine/base/char_classes.h"
#include "engine/base/limits.h"
#include "engine/base/stream.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"

namespace vx {

namespace {

// Containers nested deeper than this read as error objects, as in the document parser.
constexpr int kMaxNesting = limits::kContentNesting;

bool IsNumberStart(int c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9');
}

}  // namespace

// Re-points the operand at this slot's own storage and object, which is needed after a slot has
// been copied or moved; only names and strings keep their text in storage.
void TvxOperandSlot::Bind() {
  if (operand.kind == okName || operand.kind == okString) operand.text = storage;
  operand.object = object.get();
}

// Returns the first byte that is neither white space nor inside a comment, already consumed. A
// comment runs up to and takes its CR or LF. The result is -1 at the end of data, also when that
// end falls inside a comment.
int TvxContentReader::SkipSpace() {
  for (;;) {
    int c = stream_->Next();
    if (c < 0) return -1;
    if (c == '%') {
      do {
        c = stream_->Next();
        if (c < 0) return -1;
      } while (c != '\r' && c != '\n');
      continue;
    }
    if (!IsPDWhiteSpaceByte(c)) return c;
  }
}

// Collects regular bytes into keyword_, peeking so that the delimiter ending the keyword stays
// unread. `first` is -1 for names, whose '/' is not kept, so "/Name" gives "Name" and a '/'
// followed by a delimiter gives an empty name.
void TvxContentReader::ReadKeyword(int first) {
  int n = 0;
  if (first >= 0) keyword_[n++] = static_cast<char>(first);
  for (;;) {
    const int c = stream_->Peek();
    if (c < 0 || !IsPDRegularByte(c)) break;
    stream_->Next();
    // A 128th byte is consumed and dropped, as the lexer does.
    if (n == TvxPDLexer::kMaxTokenLength) break;
    keyword_[n++] = static_cast<char>(c);
  }
  keywordLength_ = n;
}

void TvxContentReader::ReadNumber(int first, TvxOperand& out) {
  const TvxPDNumber n = ReadPDNumber(*stream_, first);
  out.kind = n.isInteger ? okInteger : okReal;
  out.integer = n.integer;
  out.number = n.real;
}

// Each call clears the slot, so the previous operand and object are gone. Numbers are tested
// before the switch. A stray ']' or '>>' comes back as an operator so the caller sees it, while a
// single '>' and braces give error operands. Name text passes through DecodeNameText into storage.
TvxContentReader::Token TvxContentReader::Next(TvxOperandSlot& slot) {
  slot.object.reset();
  TvxOperand& o = slot.operand;
  o = TvxOperand{};
  const int c = SkipSpace();
  if (c < 0) return Token::End;
  if (IsNumberStart(c)) {
    ReadNumber(c, o);
    return Token::Operand;
  }
  switch (c) {
    case '/':
      ReadKeyword(-1);
      slot.storage = TvxPDName::DecodeNameText(OperatorName());
      o.kind = okName;
      o.text = slot.storage;
      return Token::Operand;
    case '(':
      ReadPDLiteralString(*stream_, slot.storage);
      o.kind = okString;
      o.text = slot.storage;
      return Token::Operand;
    case '<':
      if (stream_->Peek() == '<') {
        stream_->Next();
        slot.object = ReadDictionary(0);
      } else {
        ReadPDHexString(*stream_, slot.storage);
        o.kind = okString;
        o.hex = true;
        o.text = slot.storage;
        return Token::Operand;
      }
      break;
    case '[':
      slot.object = ReadArray(0);
      break;
    case ']':
      keyword_[0] = ']';
      keywordLength_ = 1;
      return Token::Operator;
    case '>':
      if (stream_->Peek() == '>') {
        stream_->Next();
        keyword_[0] = keyword_[1] = '>';
        keywordLength_ = 2;
        return Token::Operator;
      }
      o.kind = okError;
      return Token::Operand;
    case '{':
    case '}':
      o.kind = okError;
      return Token::Operand;
    default: {
      ReadKeyword(c);
      const std::string_view k = OperatorName();
      if (k == "true" || k == "false") {
        o.kind = okBoolean;
        o.integer = k == "true";
        return Token::Operand;
      }
      if (k == "null") {
        o.kind = okNull;
        return Token::Operand;
      }
      return Token::Operator;
    }
  }
  // An array or a dictionary (or the error object of one nested too deep).
  const TvxPDBaseObject* obj = slot.object.get();
  o.kind = obj->IsArray() ? okArray : obj->IsDictionary() ? okDictionary : okError;
  o.object = obj;
  return Token::Operand;
}

// Returns nullptr at end of data. `closer` is set only for "]" and ">>", which tell ReadItems
// where a container ends; other keywords become commands, so ReadItems can join "R" with the
// integers before it.
PDObjectPtr TvxContentReader::ReadObject(int depth, std::string_view& closer) {
  closer = {};
  const int c = SkipSpace();
  if (c < 0) return nullptr;
  if (IsNumberStart(c)) {
    TvxOperand n;
    ReadNumber(c, n);
    if (n.kind == okInteger) return std::make_unique<TvxPDInteger>(n.integer);
    return std::make_unique<TvxPDReal>(n.number);
  }
  std::string text;
  switch (c) {
    case '/':
      ReadKeyword(-1);
      return std::make_unique<TvxPDName>(OperatorName());
    case '(':
      ReadPDLiteralString(*stream_, text);
      return std::make_unique<TvxPDString>(std::move(text), false);
    case '<':
      if (stream_->Peek() == '<') {
        stream_->Next();
        return ReadDictionary(depth + 1);
      }
      ReadPDHexString(*stream_, text);
      return std::make_unique<TvxPDString>(std::move(text), true);
    case '[':
      return ReadArray(depth + 1);
    case ']':
      closer = "]";
      return std::make_unique<TvxPDError>();
    case '>':
      if (stream_->Peek() == '>') {
        stream_->Next();
        closer = ">>";
      }
      return std::make_unique<TvxPDError>();
    case '{':
    case '}':
      return std::make_unique<TvxPDError>();
    default: {
      ReadKeyword(c);
      const std::string_view k = OperatorName();
      if (k == "true") return std::make_unique<TvxPDBoolean>(true);
      if (k == "false") return std::make_unique<TvxPDBoolean>(false);
      if (k == "null") return std::make_unique<TvxPDNull>();
      return std::make_unique<TvxPDCommand>(std::string(k));
    }
  }
}

// Reading stops at end of data or at the closer given as `end`; a closer of the other kind stays
// in the list as an error item. For "[1 0 R 5]" the items 1 and 0 are dropped and replaced by a
// reference to object 1, generation 0, which leaves two items.
std::vector<PDObjectPtr> TvxContentReader::ReadItems(int depth, std::string_view end) {
  std::vector<PDObjectPtr> items;
  std::string_view closer;
  for (;;) {
    PDObjectPtr item = ReadObject(depth, closer);
    if (!item || closer == end) break;
    // "n g R": the two integers before it become a reference.
    const size_t n = items.size();
    if (item->IsCommand() && item->EqualsCommand("R") && n >= 2 && items[n - 2]->IsInteger() &&
        items[n - 1]->IsInteger()) {
      item = std::make_unique<TvxPDIndirectRef>(
          static_cast<const TvxPDInteger&>(*items[n - 2]).GetValue(),
          static_cast<const TvxPDInteger&>(*items[n - 1]).GetValue());
      items.resize(n - 2);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Past the limit the error object is returned before any contents are read.
PDObjectPtr TvxContentReader::ReadArray(int depth) {
  if (depth >= kMaxNesting) return std::make_unique<TvxPDError>();
  auto array = std::make_unique<TvxPDArray>(doc_);
  for (PDObjectPtr& item : ReadItems(depth, "]")) array->Add(std::move(item));
  return array;
}

// Each name takes the item after it as its value and other items are skipped; an error value, or a
// name with nothing after it, ends the dictionary. So "<< /A /B /C 1 >>" gives A = /B and C = 1,
// and "<< 5 /A 1 >>" gives A = 1.
PDObjectPtr TvxContentReader::ReadDictionary(int depth) {
  if (depth >= kMaxNesting) return std::make_unique<TvxPDError>();
  auto dict = std::make_unique<TvxPDDictionary>(doc_);
  std::vector<PDObjectPtr> items = ReadItems(depth, ">>");
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i]->IsName()) continue;  // only names make keys
    if (i + 1 >= items.size() || items[i + 1]->IsError()) break;
    dict->Add(static_cast<const TvxPDName&>(*items[i]).GetValue(), std::move(items[i + 1]));
    ++i;
  }
  return dict;
}

}  // namespace vx
