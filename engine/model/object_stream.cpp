#include "engine/model/object_stream.h"

#include <algorithm>
#include <limits>

#include "engine/base/exceptions.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"
#include "engine/model/typed_access.h"
#include "engine/model/xref.h"
#include "engine/model/xref_scanner.h"

namespace vx {

// The decoded data of an object stream, read in blocks and handed out through the inline
// fast path, within a window whose end moves: the header, then one object after another.
class TvxObjectStream::Reader final : public TvxStream {
 public:
  explicit Reader(TvxStream& source) : source_(source) { Expose(); }

  // Delivers at most `count` further bytes (all that remain when negative).
  void SetLimit(int64_t count) {
    Sync();
    remaining_ = count;
    Expose();
  }
  // Consumes the rest of the window.
  void SkipRest() {
    Sync();
    while (remaining_ != 0 && (pos_ < end_ || Fill())) {
      int64_t take = end_ - pos_;
      if (remaining_ > 0) {
        take = std::min(take, remaining_);
        remaining_ -= take;
      }
      pos_ += take;
    }
    Expose();
  }

  int LookChar() override {
    Sync();
    if (remaining_ == 0 || (pos_ == end_ && !Fill())) return -1;
    Expose();
    return buf_[pos_];
  }
  int GetChar() override {
    const int c = LookChar();
    if (c >= 0) {
      ++pos_;
      if (remaining_ > 0) --remaining_;
      Expose();
    }
    return c;
  }
  // The parser resets its lexer's stream: the window goes on where it stands.
  void Reset() override {}
  int64_t Write(const uint8_t*, int64_t) override { return 0; }
  int64_t GetPos() override { return 0; }
  TvxStream* GetBaseStream() override { return this; }
  TvxStream* GetRawStream() override { return this; }
  int64_t GetSize() override { return 0; }
  void Seek(int64_t, int) override {}
  int GetKind() override { return skEOF; }

 private:
  static constexpr int64_t kBlock = 4096;

  // Accounts for the bytes taken inline since the window was last exposed.
  void Sync() {
    const int64_t used = rd_ - (buf_ + pos_);
    pos_ += used;
    if (remaining_ > 0) remaining_ -= used;
  }
  void Expose() {
    int64_t avail = end_ - pos_;
    if (remaining_ >= 0) avail = std::min(avail, remaining_);
    rd_ = buf_ + pos_;
    rdEnd_ = rd_ + avail;
  }
  bool Fill() {
    end_ = std::max<int64_t>(source_.ReadBytes(buf_, kBlock), 0);
    pos_ = 0;
    Expose();
    return end_ > 0;
  }

  TvxStream& source_;
  uint8_t buf_[kBlock];
  int64_t pos_ = 0;
  int64_t end_ = 0;
  int64_t remaining_ = -1;
};

TvxObjectStream::TvxObjectStream(TvxPDXRef& xref, int32_t streamNum) : streamNum_(streamNum) {
  ReadHeader(xref);
}

TvxObjectStream::~TvxObjectStream() = default;

void TvxObjectStream::ReadHeader(TvxPDXRef& xref) {
  PDObjectPtr obj = xref.FetchObject(streamNum_);
  TvxPDStream* stream = AsStream(obj.get());
  if (!stream) return;
  const TvxPDDictionary* dict = stream->GetDictionary();
  if (!dict) return;
  const TvxPDInteger* n = AsInteger(dict->GetValue("N"));
  const TvxPDInteger* first = AsInteger(dict->GetValue("First"));
  if (!n || n->GetValue() <= 0 || !first || first->GetValue() < 0) return;
  const int32_t count = n->GetValue();

  // A stream whose filter chain rejects its data is as unreadable as a broken header.
  try {
    stream->Reset();
  } catch (const EScrivlet&) {
    return;
  }
  TvxStream* data = stream->GetStream();
  if (!data) return;

  // The header: pairs of object number and offset (counted from /First), the offsets in
  // order. Nothing is reserved from /N: a hostile count must be met by data to cost memory.
  std::vector<int32_t> numbers;
  std::vector<int64_t> offsets;
  auto reader = std::make_unique<Reader>(*data);
  reader->SetLimit(first->GetValue());
  TvxXRefScanner scanner(*reader);
  for (int32_t i = 0; i < count; ++i) {
    if (scanner.Next() != TvxXRefScanner::tkInteger) return;
    const int64_t number = scanner.Value();
    if (scanner.Next() != TvxXRefScanner::tkInteger) return;
    const int64_t offset = scanner.Value();
    if (number < 0 || number > std::numeric_limits<int32_t>::max() || offset < 0 ||
        (!offsets.empty() && offset < offsets.back()))
      return;
    numbers.push_back(static_cast<int32_t>(number));
    offsets.push_back(offset);
  }
  reader->SkipRest();
  reader->SetLimit(offsets[0]);
  reader->SkipRest();

  // The objects themselves are parsed when they are asked for: the stream, its decoder and
  // the reader stay, standing where the first object begins.
  doc_ = xref.GetDocument();
  numbers_ = std::move(numbers);
  offsets_ = std::move(offsets);
  objects_.reserve(numbers_.size());
  stream_ = std::move(obj);
  reader_ = std::move(reader);
}

bool TvxObjectStream::ParseUpTo(int32_t index) {
  try {
    while (reader_ && static_cast<int32_t>(objects_.size()) <= index) {
      const size_t i = objects_.size();
      const bool last = i + 1 == numbers_.size();
      reader_->SetLimit(last ? -1 : offsets_[i + 1] - offsets_[i]);
      TvxPDParser parser(doc_, std::make_unique<TvxPDLexer>(reader_.get(), false), false);
      objects_.push_back(parser.GetObj());
      reader_->SkipRest();
      if (last) StopReading();  // everything is parsed: the data is needed no more
    }
  } catch (...) {
    // The data failed under the parser (a decoder ran out of memory, say): the objects after
    // the ones parsed so far stay unreadable.
    StopReading();
    throw;
  }
  return index < static_cast<int32_t>(objects_.size());
}

void TvxObjectStream::StopReading() {
  reader_.reset();
  stream_.reset();
}

PDObjectPtr TvxObjectStream::GetObject(int32_t index, int32_t objNum) {
  if (index < 0 || index >= GetCount() || numbers_[static_cast<size_t>(index)] != objNum)
    return std::make_unique<TvxPDError>();
  if (!ParseUpTo(index) || !objects_[static_cast<size_t>(index)])
    return std::make_unique<TvxPDError>();
  return objects_[static_cast<size_t>(index)]->Clone();
}

}  // namespace vx

namespace vx {

PDObjectPtr TvxObjectStream::TakeObject(int32_t index, int32_t objNum) {
  if (index < 0 || index >= GetCount() || numbers_[static_cast<size_t>(index)] != objNum)
    return std::make_unique<TvxPDError>();
  if (!ParseUpTo(index)) return std::make_unique<TvxPDError>();
  PDObjectPtr& obj = objects_[static_cast<size_t>(index)];
  // What stands in for a broken object stays, so that asking again costs no new parse.
  if (obj && (obj->IsError() || obj->IsEOF() || obj->IsCommand())) return obj->Clone();
  return std::move(obj);
}

}  // namespace vx
