#include "engine/model/xref.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/utils.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/object_stream.h"
#include "engine/model/parser.h"
#include "engine/model/typed_access.h"
#include "engine/model/xref_scanner.h"

namespace vx {

namespace {

constexpr char kStartXRef[] = "startxref";
constexpr int64_t kStartXRefLength = sizeof(kStartXRef) - 1;
// The tail searched first, then the rest of the file in larger steps towards its start.
constexpr int64_t kTailSize = 1024;
constexpr int64_t kSearchChunk = 64 * 1024;
// A subsection is listed from 1024 entries on, doubling.
constexpr int64_t kFirstGrowth = 1024;
// Bounds of MaxEntries: every file may cover this many; none more than the ceiling.
constexpr int64_t kEntriesFloor = INT64_C(1) << 20;
constexpr int64_t kEntriesCeiling = INT64_C(1) << 25;
constexpr int kMaxFieldWidth = 8;

bool IsWordByte(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool MatchesKeyword(const uint8_t* p) {
  for (int64_t i = 0; i < kStartXRefLength; ++i) {
    uint8_t c = p[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(kStartXRef[i])) return false;
  }
  return true;
}

// Reads up to `count` bytes at absolute offset `pos` of `stream`.
std::string ReadAt(TvxBaseStream& stream, int64_t pos, int64_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  stream.Seek(pos, 0);
  bytes.resize(static_cast<size_t>(
      stream.Drain(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<int64_t>(count))));
  return bytes;
}

// Where the last whole-word, case-insensitive "startxref" of the file starts, or -1. The
// last one, because an incrementally updated file holds one per revision and the newest
// comes last. The tail is searched first; then the file towards its start, in chunks that
// overlap by the keyword and one byte, so that every occurrence is seen with its neighbours.
int64_t FindLastKeyword(TvxBaseStream& stream, int64_t size) {
  int64_t hi = size;
  int64_t chunk = kTailSize;
  for (;;) {
    const int64_t lo = std::max<int64_t>(0, hi - chunk);
    const std::string buf = ReadAt(stream, lo, hi - lo);
    const auto* b = reinterpret_cast<const uint8_t*>(buf.data());
    const int64_t n = static_cast<int64_t>(buf.size());
    // Starts whose neighbours lie in this chunk (or are the file's ends).
    const int64_t firstStart = lo > 0 ? 1 : 0;
    const int64_t lastStart = n - kStartXRefLength - (lo + n < size ? 1 : 0);
    for (int64_t p = lastStart; p >= firstStart; --p) {
      if (!MatchesKeyword(b + p)) continue;
      if (p > 0 && IsWordByte(b[p - 1])) continue;
      if (p + kStartXRefLength < n && IsWordByte(b[p + kStartXRefLength])) continue;
      return lo + p;
    }
    if (lo == 0) return -1;
    hi = lo + kStartXRefLength + 1;
    chunk = kSearchChunk;
  }
}

}  // namespace

TvxPDXRef::TvxPDXRef() = default;

TvxPDXRef::TvxPDXRef(TvxPDBaseDoc* doc, TvxBaseStream* stream) : stream_(stream), doc_(doc) {}

TvxPDXRef::~TvxPDXRef() = default;

int64_t TvxPDXRef::MaxEntries() const {
  if (!stream_) return std::numeric_limits<int32_t>::max();
  const int64_t size = stream_->GetSize();
  return std::clamp<int64_t>(size > kEntriesCeiling ? kEntriesCeiling : size * 4, kEntriesFloor,
                             kEntriesCeiling);
}

const TvxPDXRefEntry* TvxPDXRef::GetEntry(int32_t objNum) const {
  if (objNum < 0 || objNum >= GetCount()) return nullptr;
  return &entries_[static_cast<size_t>(objNum)];
}

void TvxPDXRef::GrowEntries(int32_t count) {
  if (count > GetCount()) entries_.resize(static_cast<size_t>(count));
}

void TvxPDXRef::SetEntry(int32_t objNum, const TvxPDXRefEntry& entry) {
  if (objNum < 0) return;
  if (objNum >= GetCount())
    GrowEntries(static_cast<int32_t>(
        std::min<int64_t>(int64_t{objNum} + 1024, std::numeric_limits<int32_t>::max())));
  if (objNum >= GetCount()) return;
  entries_[static_cast<size_t>(objNum)] = entry;
  maxObjNum_ = std::max(maxObjNum_, objNum);
  changed_ = true;
}

bool TvxPDXRef::GrowFor(int64_t end) {
  if (end < 0 || end > MaxEntries()) return false;
  const int64_t count = GetCount();
  if (end <= count) return true;
  int64_t length = count == 0 ? kFirstGrowth : count * 2;
  while (length < end) length *= 2;
  GrowEntries(static_cast<int32_t>(std::max(end, std::min(length, MaxEntries()))));
  return true;
}

bool TvxPDXRef::Broken() {
  clean_ = false;
  return false;
}

void TvxPDXRef::KeepTrailer(const TvxPDDictionary& dict) {
  PDObjectPtr copy = dict.Clone();
  trailer_.reset(static_cast<TvxPDDictionary*>(copy.release()));
}

int64_t TvxPDXRef::FindStartXRef() {
  if (startXRef_ != 0) return startXRef_;
  const int64_t size = stream_ ? stream_->GetSize() : 0;
  if (size <= 0) throw ExInvalidPDFFile();
  const int64_t at = FindLastKeyword(*stream_, size);
  if (at < 0) throw ExStartXrefNotFound();
  const int64_t from = at + kStartXRefLength;
  std::string token = ReadToken(ReadAt(*stream_, from, std::min(kTailSize, size - from)), 1);
  const auto blank = [](char c) { return static_cast<uint8_t>(c) <= ' '; };
  while (!token.empty() && blank(token.back())) token.pop_back();
  const auto start = std::find_if_not(token.begin(), token.end(), blank) - token.begin();
  const int32_t offset = SafeStrToInt(std::string_view(token).substr(static_cast<size_t>(start)));
  if (offset == 0) throw ExStartXrefNotFound();
  startXRef_ = offset;
  return startXRef_;
}

bool TvxPDXRef::ReadXRef() {
  int64_t offset = FindStartXRef();
  for (;;) {
    // A /Prev back to a section already read would loop for ever: the chain ends there.
    if (!chainVisited_.insert(offset).second) return Broken();
    if (!ReadSection(offset, true)) break;
  }
  return clean_;
}

bool TvxPDXRef::ReadSection(int64_t& offset, bool inChain) {
  bool more = false;
  const int64_t size = stream_->GetSize();
  if (offset < 0 || offset >= size) {
    // Never a read position before the file or past it.
    more = Broken();
  } else {
    RefPtr<TvxBaseStream> window = stream_->MakeSubStream(offset, size - offset, false);
    TvxXRefScanner scanner(*window);
    const TvxXRefScanner::Token first = scanner.Next();
    if (first == TvxXRefScanner::tkKeyword) {
      more = ReadXRefTable(scanner, *window, offset, inChain);
    } else if (first == TvxXRefScanner::tkInteger) {
      // A damaged stream section (its filter chain failing, say) ends the chain like any
      // other broken section.
      try {
        TvxPDParser parser(doc_, std::make_unique<TvxPDLexer>(StreamRef(std::move(window))), true);
        const PDObjectPtr num = parser.GetObj();
        const PDObjectPtr gen = parser.GetObj();
        const PDObjectPtr keyword = parser.GetObj();
        PDObjectPtr obj;
        if (num->IsInteger() && gen->IsInteger() && keyword->EqualsCommand("obj"))
          obj = parser.GetObj();
        TvxPDStream* xrefStream = AsStream(obj.get());
        more = xrefStream ? ReadXRefStream(*xrefStream, offset) : Broken();
      } catch (const EScrivlet&) {
        more = Broken();
      }
    }
  }
  if (!trailer_) throw ExImproperCrossRefTableOrStream();
  trailer_->SetDocument(doc_);
  return more;
}

bool TvxPDXRef::ReadXRefTable(TvxXRefScanner& scanner, TvxStream& window, int64_t& offset,
                              bool inChain) {
  using T = TvxXRefScanner;
  for (;;) {
    const T::Token t = scanner.Next();
    if (scanner.IsKeyword(t, "trailer")) break;
    if (t != T::tkInteger) return Broken();
    const int64_t first = scanner.Value();
    if (scanner.Next() != T::tkInteger) return Broken();
    const int64_t count = scanner.Value();
    // Both are below 2^62: the sum cannot overflow.
    if (first < 0 || count < 0 || !GrowFor(first + count)) return Broken();
    maxObjNum_ = std::max(maxObjNum_, static_cast<int32_t>(first + count - 1));
    for (int64_t i = 0; i < count; ++i) {
      if (scanner.Next() != T::tkInteger) return Broken();
      const int64_t entryOffset = scanner.Value();
      if (scanner.Next() != T::tkInteger) return Broken();
      const int64_t generation = scanner.Value();
      const T::Token kind = scanner.Next();
      const bool inUse = scanner.IsKeyword(kind, "n");
      if (!inUse && !scanner.IsKeyword(kind, "f")) return Broken();
      TvxPDXRefEntry& entry = entries_[static_cast<size_t>(first + i)];
      if (!entry.IsSet())
        entry = TvxPDXRefEntry(entryOffset, static_cast<int32_t>(generation), inUse ? 1 : 0);
    }
  }

  const int64_t at = window.GetPos();
  const int64_t size = stream_->GetSize();
  TvxPDParser parser(
      doc_, std::make_unique<TvxPDLexer>(StreamRef(stream_->MakeSubStream(at, size - at, false))),
      false);
  const PDObjectPtr obj = parser.GetObj();
  const TvxPDDictionary* found = AsDictionary(obj.get());
  if (!found) return Broken();
  const TvxPDDictionary& trailer = *found;
  if (!trailer_) KeepTrailer(trailer);

  bool more = false;
  if (const TvxPDInteger* prev = AsInteger(trailer.GetValueRaw("Prev"))) {
    offset = prev->GetValue();
    more = true;
  }
  // A hybrid file: the stream section beside this table, read at once (entries of the
  // table win, being set first). Only a section of the chain has its /XRefStm followed, so
  // that stream sections cannot nest.
  const TvxPDInteger* stm = inChain ? AsInteger(trailer.GetValueRaw("XRefStm")) : nullptr;
  if (stm) {
    int64_t stmOffset = stm->GetValue();
    if (!chainVisited_.count(stmOffset) && streamVisited_.insert(stmOffset).second) {
      ReadSection(stmOffset, false);
      if (!clean_) more = false;
    }
  }
  return more;
}

bool TvxPDXRef::ReadXRefStream(TvxPDStream& stream, int64_t& offset) {
  const TvxPDDictionary* dict = stream.GetDictionary();
  if (!dict) return Broken();
  const TvxPDInteger* size = AsInteger(dict->GetValueRaw("Size"));
  if (!size || size->GetValue() < 0 || size->GetValue() > MaxEntries()) return Broken();
  GrowEntries(size->GetValue());

  const TvxPDArray* w = AsArray(dict->GetValueRaw("W"));
  if (!w || w->GetCount() < 3) return Broken();
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    // Wider fields than 8 bytes hold no offset a file can have.
    const TvxPDInteger* width = AsInteger(w->GetItemRaw(i));
    if (!width || width->GetValue() < 0 || width->GetValue() > kMaxFieldWidth) return Broken();
    widths[i] = width->GetValue();
  }

  stream.Reset();
  TvxStream* data = stream.GetStream();
  if (!data) return Broken();
  if (const TvxPDArray* pairs = AsArray(dict->GetValueRaw("Index"))) {
    for (int32_t i = 0; i + 1 < pairs->GetCount(); i += 2) {
      const TvxPDInteger* first = AsInteger(pairs->GetItemRaw(i));
      const TvxPDInteger* count = AsInteger(pairs->GetItemRaw(i + 1));
      if (!first || !count || first->GetValue() < 0 || count->GetValue() < 0 ||
          !ReadXRefStreamEntries(*data, widths, count->GetValue(), first->GetValue()))
        return Broken();
    }
  } else if (!ReadXRefStreamEntries(*data, widths, size->GetValue(), 0)) {
    return Broken();
  }

  bool more = false;
  if (const TvxPDInteger* prev = AsInteger(dict->GetValueRaw("Prev"))) {
    offset = prev->GetValue();
    more = true;
  }
  if (!trailer_) KeepTrailer(*dict);
  return more;
}

bool TvxPDXRef::ReadXRefStreamEntries(TvxStream& data, const int widths[3], int64_t count,
                                      int64_t first) {
  if (!GrowFor(first + count)) return false;
  maxObjNum_ = std::max(maxObjNum_, static_cast<int32_t>(first + count - 1));
  for (int64_t i = 0; i < count; ++i) {
    uint64_t fields[3];
    for (int f = 0; f < 3; ++f) {
      if (widths[f] == 0) {
        fields[f] = f == 0 ? 1 : 0;  // no type field: every entry is in use
        continue;
      }
      uint64_t v = 0;
      for (int b = 0; b < widths[f]; ++b) {
        // Data that end inside the subsection end it: the entries past them are not there.
        const int c = data.Next();
        if (c < 0) return false;
        v = v << 8 | static_cast<uint64_t>(c);
      }
      fields[f] = v;
    }
    TvxPDXRefEntry& entry = entries_[static_cast<size_t>(first + i)];
    if (entry.IsSet()) continue;
    if (fields[0] > 2) return false;
    entry = TvxPDXRefEntry(static_cast<int64_t>(fields[1]),
                           static_cast<int32_t>(static_cast<uint32_t>(fields[2])),
                           static_cast<uint8_t>(fields[0]));
  }
  return true;
}

TvxObjectStream* TvxPDXRef::GetObjectStream(int32_t streamNum) {
  for (auto it = objectStreams_.begin(); it != objectStreams_.end(); ++it) {
    if ((*it)->GetStreamNum() != streamNum) continue;
    std::rotate(objectStreams_.begin(), it, it + 1);
    return objectStreams_.front().get();
  }
  // An object stream that lies in itself, or in one being built around it, gives nothing.
  const TvxRecursionGuard::Scope scope = building_.Enter(TvxRecursionKey::ObjectNumber(streamNum));
  if (!scope) return nullptr;
  // Building may have cached other object streams meanwhile; only pointers returned from
  // here are used, each at once, so dropping the oldest never frees one in use.
  auto stream = std::make_unique<TvxObjectStream>(*this, streamNum);
  if (objectStreams_.size() >= kCachedObjectStreams) objectStreams_.pop_back();
  objectStreams_.insert(objectStreams_.begin(), std::move(stream));
  return objectStreams_.front().get();
}

void TvxPDXRef::DropObjectStream(int32_t streamNum) {
  std::erase_if(objectStreams_, [streamNum](const std::unique_ptr<TvxObjectStream>& os) {
    return os->GetStreamNum() == streamNum;
  });
}

PDObjectPtr TvxPDXRef::FetchObject(int32_t objNum) {
  if (!stream_) throw PDBaseExceptions::ExInvalidStream();
  if (objNum < 0 || objNum >= GetCount()) return std::make_unique<TvxPDError>();
  const TvxPDXRefEntry entry = entries_[static_cast<size_t>(objNum)];
  PDObjectPtr result;
  int32_t generation = entry.GetGeneration();
  if (entry.GetType() == 1) {
    const int64_t size = stream_->GetSize();
    const int64_t offset = entry.GetOffset();
    if (offset >= 0 && offset < size) {
      TvxPDParser parser(doc_,
                         std::make_unique<TvxPDLexer>(
                             StreamRef(stream_->MakeSubStream(offset, size - offset, false))),
                         true);
      const PDObjectPtr num = parser.GetObj();
      const PDObjectPtr gen = parser.GetObj();
      const PDObjectPtr keyword = parser.GetObj();
      const TvxPDInteger* foundNum = AsInteger(num.get());
      const TvxPDInteger* foundGen = AsInteger(gen.get());
      if (foundNum && foundNum->GetValue() == objNum && foundGen &&
          foundGen->GetValue() == generation && keyword->EqualsCommand("obj")) {
        const bool encrypted = doc_ && doc_->IsEncrypted();
        result = parser.GetObj(encrypted ? "Crpt" : "", objNum, generation);
      }
    }
  } else if (entry.GetType() == 2 && entry.GetOffset() >= 0 &&
             entry.GetOffset() <= std::numeric_limits<int32_t>::max()) {
    // The parsed object is handed over rather than copied: the document keeps every object
    // it reads, so a second request (which parses the stream again) is rare.
    const auto streamNum = static_cast<int32_t>(entry.GetOffset());
    TvxObjectStream* os = GetObjectStream(streamNum);
    if (os) result = os->TakeObject(generation, objNum);
    if (os && !result) {
      DropObjectStream(streamNum);
      if ((os = GetObjectStream(streamNum))) result = os->TakeObject(generation, objNum);
    }
    // Objects in object streams all have generation 0; the entry's number is the index.
    generation = 0;
  }
  // No object, or a keyword or the end of the data where the object should be.
  if (!result || result->IsEOF() || result->IsCommand()) return std::make_unique<TvxPDError>();
  if (result->IsError()) return result;
  result->SetObjNum(objNum);
  result->SetGenNum(generation);
  result->SetModified(false);
  result->SetWritten(false);
  if (TvxPDStream* stream = AsStream(result.get())) {
    if (TvxPDDictionary* dict = stream->GetDictionary()) {
      dict->SetModified(false);
      dict->SetWritten(false);
    }
  }
  return result;
}

}  // namespace vx
