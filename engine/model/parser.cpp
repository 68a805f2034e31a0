#include "engine/model/parser.h"

#include <algorithm>
#include <string_view>

#include "engine/base/utils.h"
#include "engine/filters/filter_manager.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/typed_access.h"

namespace vx {

namespace {

bool IsCommand(const PDObjectPtr& t, std::string_view text) {
  return t && t->EqualsCommand(text);
}

// Where the data of a stream without a /Length end: before the end of line that precedes the
// first "endstream" from `start` on, or at the end of the file. Leaves the stream anywhere.
int64_t DataEndByKeyword(TvxStream& s, int64_t start) {
  static constexpr std::string_view kKeyword = "endstream";
  s.Seek(start, 0);
  int64_t pos = start;
  size_t matched = 0;
  int last = -1, secondLast = -1;      // the bytes read before the current one
  int before = -1, secondBefore = -1;  // the bytes before the current match
  for (int c = s.Next(); c >= 0; c = s.Next(), ++pos) {
    // No proper prefix of the keyword recurs inside it but its first letter.
    matched = c == kKeyword[matched] ? matched + 1 : c == kKeyword[0] ? 1 : 0;
    if (matched == 1) {
      before = last;
      secondBefore = secondLast;
    }
    if (matched == kKeyword.size()) {
      // The end of line before the keyword belongs to the syntax: LF, CR or CR LF.
      const int64_t end = pos + 1 - static_cast<int64_t>(kKeyword.size());
      if (before == '\n') return end - (secondBefore == '\r' ? 2 : 1);
      return before == '\r' ? end - 1 : end;
    }
    secondLast = last;
    last = c;
  }
  return pos;
}

}  // namespace

TvxPDParser::TvxPDParser(TvxPDBaseDoc* doc, std::unique_ptr<TvxPDLexer> lexer, bool allowStreams)
    : doc_(doc), lexer_(std::move(lexer)), allowStreams_(allowStreams) {
  if (TvxStream* s = lexer_->GetStream()) s->Reset();
  current_ = lexer_->GetObj();
  next_ = lexer_->GetObj();
}

void TvxPDParser::Shift() {
  if (inlineImage_ > 0) {
    inlineImage_ = inlineImage_ == 1 ? 2 : 0;
  } else if (IsCommand(next_, "ID")) {
    lexer_->SkipChar();  // the white space after ID
    inlineImage_ = 1;
  }
  current_ = std::move(next_);
  next_ = inlineImage_ > 0 ? std::make_unique<TvxPDNull>() : lexer_->GetObj();
}

PDObjectPtr TvxPDParser::TakeCurrent() {
  PDObjectPtr t = std::move(current_);
  Shift();
  return t;
}

PDObjectPtr TvxPDParser::GetObj(std::string_view fileKey, int32_t objNum, int32_t genNum) {
  if (inlineImage_ == 2) {
    // The interpreter has read the image data and its end keyword meanwhile.
    current_ = lexer_->GetObj();
    next_ = lexer_->GetObj();
    inlineImage_ = 0;
  }
  const Key key{fileKey, objNum, genNum};
  if (IsCommand(current_, "[")) return ReadArray(key);
  if (IsCommand(current_, "<<")) return ReadDictionary(key);
  if (current_->IsInteger()) return ReadReference();
  if (current_->IsString() && !fileKey.empty()) return DecryptString(key);
  return TakeCurrent();
}

PDObjectPtr TvxPDParser::ReadArray(const Key& key) {
  Shift();  // past "["
  const TvxRecursionGuard::Scope level = nesting_.Enter(TvxRecursionKey::None());
  if (!level) return std::make_unique<TvxPDError>();
  auto array = std::make_unique<TvxPDArray>(doc_);
  while (!IsCommand(current_, "]") && !current_->IsEOF())
    array->Add(GetObj(key.fileKey, key.objNum, key.genNum));
  Shift();  // past "]" or the end of the data
  return array;
}

PDObjectPtr TvxPDParser::ReadDictionary(const Key& key) {
  Shift();  // past "<<"
  const TvxRecursionGuard::Scope level = nesting_.Enter(TvxRecursionKey::None());
  if (!level) return std::make_unique<TvxPDError>();
  auto dict = std::make_unique<TvxPDDictionary>(doc_);
  while (!IsCommand(current_, ">>") && !current_->IsEOF()) {
    if (!current_->IsName()) {
      Shift();  // only names make keys
      continue;
    }
    std::string name = AsName(current_.get())->GetValue();
    Shift();
    if (current_->IsEOF() || current_->IsError()) break;
    dict->Add(std::move(name), GetObj(key.fileKey, key.objNum, key.genNum));
  }
  if (allowStreams_ && IsCommand(next_, "stream")) return MakeStream(std::move(dict), key);
  Shift();  // past ">>", or the end or error token that cut the dictionary short
  return dict;
}

PDObjectPtr TvxPDParser::ReadReference() {
  PDObjectPtr number = TakeCurrent();
  if (current_->IsInteger() && IsCommand(next_, "R")) {
    auto ref = std::make_unique<TvxPDIndirectRef>(AsInteger(number.get())->GetValue(),
                                                  AsInteger(current_.get())->GetValue());
    Shift();
    Shift();
    return ref;
  }
  return number;
}

PDObjectPtr TvxPDParser::DecryptString(const Key& key) {
  PDObjectPtr token = TakeCurrent();
  if (!doc_ || !doc_->IsEncrypted()) return token;
  // GetObj hands only strings here.
  const TvxPDString& s = *AsString(token.get());
  // A hex string's digits are the encrypted bytes: plain pairs, never read as "FEFF" text.
  std::string bytes;
  if (s.IsHex()) {
    const auto raw = HexToBytes(s.GetValue());
    bytes.assign(raw.begin(), raw.end());
  } else {
    bytes = s.GetValue();
  }
  auto plain = std::make_unique<TvxPDString>(
      doc_->DecryptString(std::move(bytes), key.objNum, key.genNum), false);
  plain->SetObjNum(token->GetObjNum());
  plain->SetGenNum(token->GetGenNum());
  return plain;
}

PDObjectPtr TvxPDParser::MakeStream(std::unique_ptr<TvxPDDictionary> dict, const Key& key) {
  lexer_->SkipToNextLine();
  const int64_t dataStart = lexer_->GetPos();

  // An indirect /Length is read through the document, which may move the shared file
  // position: every position below is set absolutely.
  const PDObjectPtr lengthObj = dict->GetValueCopy("Length");
  TvxStream* stream = lexer_->GetStream();
  auto* base = stream ? dynamic_cast<TvxBaseStream*>(stream->GetBaseStream()) : nullptr;
  const TvxPDInteger* lengthValue = AsInteger(lengthObj.get());
  // A stream without a /Length runs to its endstream; one whose /Length is anything but an
  // integer (a loop of references included) is unusable.
  const bool noLength = !dict->GetValueRaw("Length");
  if ((!lengthValue && !noLength) || !base) return std::make_unique<TvxPDError>();
  // A negative length never moves before the data.
  int64_t length = lengthValue ? std::max<int32_t>(lengthValue->GetValue(), 0)
                               : DataEndByKeyword(*stream, dataStart) - dataStart;

  lexer_->SetPos(dataStart + length);
  Shift();
  Shift();
  if (IsCommand(current_, "endstream")) {
    Shift();
  } else {
    // The length was wrong: cover more of the file and go on from the tokens found there.
    length += 5000;
  }

  // Cutting a window may move the shared position; the look-ahead must go on from here.
  const int64_t resume = lexer_->GetPos();
  StreamRef data = base->MakeSubStream(dataStart, length, true);
  lexer_->SetPos(resume);

  if (doc_ && doc_->IsEncrypted())
    data = doc_->MakeDecryptStream(std::move(data), key.objNum, key.genNum);
  std::unique_ptr<TvxPDStream> result =
      TvxPDFilterManager::MakeDecodedStream(std::move(dict), std::move(data));
  if (!result) return std::make_unique<TvxPDError>();
  return result;
}

}  // namespace vx
