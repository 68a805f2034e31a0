/*
 * Implements PDF arrays, dictionaries and stream objects: lookup, copying and serialisation.
 * Lookups resolve indirect references through the owning document's GetObject, while the Raw
 * variants return the reference itself. Each container's Write goes through ContainerWriter: the
 * container takes the next output number, each object it references that is not written yet is
 * written first, and only then come its header and items; in onlyModified mode an unchanged
 * container is rolled back and writes nothing of its own. Stream objects write their dictionary as
 * a direct one, then their data re-encoded, encrypted or copied as stored.
 */
#include "engine/model/containers.h"

#include <algorithm>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/utils.h"
#include "engine/filters/filter_stream.h"
#include "engine/filters/flate_encode.h"
#include "engine/model/base_doc.h"
#include "engine/model/typed_access.h"
#include "engine/model/xref.h"

namespace vx {

namespace {

// An indirect reference replaced by the object the document holds under its number.
TvxPDBaseObject* Resolve(TvxPDBaseObject* item, TvxPDBaseDoc* doc) {
  // Null items, non-references and items without a document come back unchanged; a reference to an
  // object being loaded or absent gives nullptr.
  if (!item || !item->IsIndirectRef() || !doc) return item;
  return doc->GetObject(item->GetObjNum());
}

PDObjectPtr CloneOrNull(const TvxPDBaseObject* o) {
  // A missing value becomes a PDF null object, so the caller still gets an object.
  return o ? o->Clone() : std::make_unique<TvxPDNull>();
}

// A copy of `item` that owns all it holds: containers and stream objects are copied deeply
// and bound to `doc`, everything else cloned.
PDObjectPtr DeepCopy(const TvxPDBaseObject& item, TvxPDBaseDoc* doc) {
  PDObjectPtr copy;
  if (item.IsArray()) {
    copy = std::make_unique<TvxPDArray>(doc);
  } else if (item.IsDictionary()) {
    copy = std::make_unique<TvxPDDictionary>(doc);
  } else if (item.IsStream()) {
    copy = std::make_unique<TvxPDStream>(doc);
  } else {
    return item.Clone();
  }
  // Assign deep-copies the contents into the fresh container, bound to doc.
  copy->Assign(item);
  return copy;
}

// Exactly `length` bytes (fewer at the end) of the raw data from its start: the window may
// run further than /Length (a length that was recovered).
Bytes ReadRaw(TvxStream* raw, int32_t length) {
  if (!raw) return {};
  raw->Reset();
  // A negative length reads nothing; Drain's count trims the buffer when the data ends early.
  Bytes bytes(static_cast<size_t>(std::max<int32_t>(length, 0)));
  bytes.resize(static_cast<size_t>(raw->Drain(bytes.data(), static_cast<int64_t>(bytes.size()))));
  return bytes;
}

void CollectRefsOf(const TvxPDBaseObject* item, PDRefList& list) {
  if (!item) return;
  if (item->IsIndirectRef()) {
    // Only the reference object itself is collected, not its target; arrays and dictionaries add
    // theirs recursively.
    list.push_back(const_cast<TvxPDIndirectRef*>(static_cast<const TvxPDIndirectRef*>(item)));
  } else if (const TvxPDArray* array = AsArray(item)) {
    array->CollectRefs(list);
  } else if (const TvxPDDictionary* dict = AsDictionary(item)) {
    dict->CollectRefs(list);
  }
}

// The writer's frame around a container: renumbering, the referenced objects written first,
// the object header. Used by arrays, dictionaries and stream objects alike.
class ContainerWriter {
 public:
  ContainerWriter(TvxPDBaseObject& self, TvxPDBaseDoc* doc, TvxStream* stream, TvxPDXRef* xref)
      : self_(self), doc_(doc), stream_(stream), xref_(xref) {}

  // Renumbers the container and writes the objects it references; then, unless nothing is to
  // be written (the container then gets its number back), its header. False: stop there.
  bool Start(const PDRefList& refs, bool onlyModified, int64_t& written) {
    // Renumbering before the referenced objects are written lets one of them that refers back here
    // find this container written and take its new number.
    Renumber();
    written += WriteReferenced(refs, onlyModified);
    // The referenced objects are written by now even when this container is rolled back; only its
    // own output is skipped.
    if (onlyModified && !self_.IsModified()) {
      Undo();
      return false;
    }
    written += Header();
    return true;
  }

  // One item or value: references take their target's output number, strings are
  // encrypted when the document writes encrypted, and a modified container marks its items.
  int64_t Item(TvxPDBaseObject* item, bool onlyModified, bool plainStrings) {
    if (!item) return 0;
    // A modified container passes the mark to each item it writes.
    if (self_.IsModified()) item->SetModified(true);
    // A reference to an object already written takes that object's output number; example: a
    // reference to 12 whose target went out as 3 0 obj now carries 3.
    if (item->IsIndirectRef() && doc_ && doc_->IsObjectWritten(item->GetObjNum())) {
      if (TvxPDBaseObject* target = doc_->GetObject(item->GetObjNum()))
        item->SetObjNum(target->GetObjNum());
    }
    // Strings are encrypted with the number of the nearest indirect object around them: the
    // container's own when it is indirect, else its parent's.
    const int32_t enclosing = self_.IsIndirect() ? self_.GetObjNum() : self_.GetParentObjNum();
    const TvxPDString* s = AsString(item);
    if (s && !plainStrings && doc_ && doc_->EncryptsOutput()) {
      // In onlyModified mode an unchanged string writes nothing and counts 0 bytes.
      if (onlyModified && !item->IsModified()) return 0;
      // Hex strings are decoded first so the cipher works on the real bytes; the result is always
      // written as hex.
      std::string bytes = s->IsHex() ? HexDecodeString(s->GetValue()) : s->GetValue();
      bytes = doc_->EncryptString(std::move(bytes), enclosing, 0);
      item->SetWritten(true);
      return stream_->WriteString("<" + StringToHex(bytes) + ">");
    }
    item->SetParentObjNum(enclosing);
    return item->Write(stream_, onlyModified, xref_);
  }

 private:
  // Gives an indirect container its output number.
  void Renumber() {
    if (!self_.IsIndirect()) return;
    previousNum_ = self_.GetObjNum();
    int32_t number = 1;
    if (xref_) {
      // Example: with highest number 40 the container becomes 41 0 and the table's maximum 41.
      number = xref_->GetMaxObjNum() + 1;
      xref_->SetMaxObjNum(number);
    }
    self_.SetObjNum(number);
    self_.SetGenNum(0);
    // Counts as written from here on: a reference back to it (a /Parent) takes its new
    // number instead of writing it a second time.
    self_.SetWritten(true);
    renumbered_ = true;
  }

  // Writes every object referenced from `refs` that is not written yet; a modified one makes
  // the container modified.
  int64_t WriteReferenced(const PDRefList& refs, bool onlyModified) {
    if (!doc_) return 0;
    int64_t written = 0;
    const int32_t enclosing = self_.IsIndirect() ? self_.GetObjNum() : self_.GetParentObjNum();
    for (TvxPDIndirectRef* ref : refs) {
      // Skipping targets written already, by number or by flag, writes a shared object once.
      if (doc_->IsObjectWritten(ref->GetObjNum())) continue;
      TvxPDBaseObject* target = doc_->GetObject(ref->GetObjNum());
      if (!target || target->IsWritten()) continue;
      target->SetParentObjNum(enclosing);
      written += target->Write(stream_, onlyModified, xref_);
      // In onlyModified mode this makes a container written when anything it refers to has
      // changed.
      if (target->IsModified()) self_.SetModified(true);
    }
    return written;
  }

  // Nothing is to be written: the container gets its number back.
  void Undo() {
    // Only an indirect container was renumbered; a direct one has nothing to undo.
    if (!renumbered_) return;
    self_.SetObjNum(previousNum_);
    self_.SetWritten(false);
    // Lowers the table's maximum by the one number Renumber took.
    if (xref_) xref_->SetMaxObjNum(xref_->GetMaxObjNum() - 1);
  }

  int64_t Header() {
    // Direct containers are marked written too but get no header or table entry.
    self_.SetWritten(true);
    if (!self_.IsIndirect()) return 0;
    // The entry records the offset of the header about to be written, generation 0.
    if (xref_) xref_->SetEntry(self_.GetObjNum(), TvxPDXRefEntry(stream_->GetPos(), 0, 1));
    return stream_->WriteString(SafeIntToStr(self_.GetObjNum()) + " 0 obj\r\n");
  }

 private:
  TvxPDBaseObject& self_;
  TvxPDBaseDoc* doc_;
  TvxStream* stream_;
  TvxPDXRef* xref_;
  int32_t previousNum_ = -1;
  bool renumbered_ = false;
};

}  // namespace

// --- arrays ------------------------------------------------------------------------------

TvxPDArray::TvxPDArray(TvxPDBaseDoc* doc) : storage_(std::make_shared<TvxArray>(doc)) {}

// Any addition marks the array modified.
void TvxPDArray::Add(PDObjectPtr obj) {
  storage_->items.push_back(std::move(obj));
  SetModified(true);
}

TvxPDBaseObject* TvxPDArray::GetItemRaw(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return storage_->items[static_cast<size_t>(index)].get();
}

TvxPDBaseObject* TvxPDArray::GetItem(int32_t index) const {
  return Resolve(GetItemRaw(index), storage_->doc);
}

PDObjectPtr TvxPDArray::GetItemCopy(int32_t index) const {
  return CloneOrNull(GetItem(index));
}

// The clone shares the item storage with this array, so item changes through either show in both;
// only its numbers and modified flag are its own.
PDObjectPtr TvxPDArray::Clone() const {
  auto copy = std::make_unique<TvxPDArray>();
  copy->storage_ = storage_;
  copy->CopyNumbers(*this);
  copy->SetModified(IsModified());
  return copy;
}

void TvxPDArray::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  // Numbers are copied even from a source of another kind; the items are appended to those already
  // held, not put in their place.
  if (!source.IsArray() || &source == this) return;
  const auto& from = static_cast<const TvxPDArray&>(source);
  // Copied first: the source may share this array's storage.
  std::vector<PDObjectPtr> items;
  for (const auto& item : from.storage_->items)
    items.push_back(item ? DeepCopy(*item, storage_->doc) : nullptr);
  for (auto& item : items) storage_->items.push_back(std::move(item));
}

void TvxPDArray::CollectRefs(PDRefList& list) const {
  for (const auto& item : storage_->items) CollectRefsOf(item.get(), list);
}

// Items are separated by spaces; an indirect array closes its object, a direct one ends at the
// bracket.
int64_t TvxPDArray::Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) {
  if (!stream) throw PDBaseExceptions::ExInvalidStream();
  ContainerWriter w(*this, storage_->doc, stream, xref);
  PDRefList refs;
  CollectRefs(refs);
  int64_t written = 0;
  if (!w.Start(refs, onlyModified, written)) return written;
  written += stream->WriteString("[ ");
  for (const auto& item : storage_->items) {
    written += w.Item(item.get(), onlyModified, false);
    written += stream->WriteString(" ");
  }
  written += stream->WriteString(IsIndirect() ? "]\r\nendobj\r\n" : "]");
  return written;
}

// --- dictionaries ------------------------------------------------------------------------

void TvxDict::Append(std::string key, PDObjectPtr value) {
  // Appending in key order keeps a sorted list sorted: no sort needed before the next lookup.
  if (sorted_ && !entries.empty() && key < entries.back().first) sorted_ = false;
  entries.emplace_back(std::move(key), std::move(value));
}

// stable_sort keeps entries with the same key in the order they were added.
void TvxDict::Sort() {
  if (sorted_) return;
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.first < b.first; });
  sorted_ = true;
}

// upper_bound finds the first entry past key, so the one before it holds the key if any does; with
// duplicates this is the last added. Example: entries A, C, C give index 2 for C.
ptrdiff_t TvxDict::Find(std::string_view key) {
  Sort();
  const auto it = std::upper_bound(entries.begin(), entries.end(), key,
                                   [](std::string_view k, const Entry& e) { return k < e.first; });
  if (it == entries.begin() || std::prev(it)->first != key) return -1;
  return std::prev(it) - entries.begin();
}

TvxPDDictionary::TvxPDDictionary(TvxPDBaseDoc* doc) : dict_(std::make_unique<TvxDict>(doc)) {
  // A new dictionary starts modified.
  SetModified(true);
}

std::unique_ptr<TvxPDDictionary> TvxPDDictionary::CreateIndirect(int32_t objNum, int32_t genNum,
                                                                 TvxPDBaseDoc* doc) {
  auto d = std::make_unique<TvxPDDictionary>(doc);
  d->SetObjNum(objNum);
  d->SetGenNum(genNum);
  return d;
}

void TvxPDDictionary::Add(std::string key, PDObjectPtr value) {
  dict_->Append(std::move(key), std::move(value));
  SetModified(true);
}

TvxPDBaseObject* TvxPDDictionary::GetValueRaw(std::string_view key) const {
  const ptrdiff_t i = dict_->Find(key);
  return i < 0 ? nullptr : dict_->entries[static_cast<size_t>(i)].second.get();
}

TvxPDBaseObject* TvxPDDictionary::GetValue(std::string_view key) const {
  return Resolve(GetValueRaw(key), dict_->doc);
}

PDObjectPtr TvxPDDictionary::GetValueCopy(std::string_view key) const {
  return CloneOrNull(GetValue(key));
}

const std::string& TvxPDDictionary::GetKey(int32_t index) const {
  static const std::string kNone;
  // Out-of-range indexes return a static empty string, so the reference stays valid.
  if (index < 0 || index >= GetCount()) return kNone;
  return dict_->entries[static_cast<size_t>(index)].first;
}

TvxPDBaseObject* TvxPDDictionary::GetValueAtRaw(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return dict_->entries[static_cast<size_t>(index)].second.get();
}

TvxPDBaseObject* TvxPDDictionary::GetValueAt(int32_t index) const {
  return Resolve(GetValueAtRaw(index), dict_->doc);
}

void TvxPDDictionary::Remove(std::string_view key) {
  const ptrdiff_t i = dict_->Find(key);
  if (i < 0) return;
  dict_->entries.erase(dict_->entries.begin() + i);
  SetModified(true);
}

void TvxPDDictionary::SetValue(std::string key, PDObjectPtr value) {
  if (value && value.get() == GetValueRaw(key)) {
    // Already stored under this key: the dictionary keeps owning it.
    (void)value.release();
    SetModified(true);
    return;
  }
  // Replacing removes one entry for the key and appends the new one, which keeps the list sorted
  // only when the key sorts last.
  Remove(key);
  Add(std::move(key), std::move(value));
}

bool TvxPDDictionary::IsType(std::string_view s) const {
  // The raw value is checked, so a /Type given by reference is not followed.
  if (const TvxPDBaseObject* t = GetValueRaw("Type")) return t->EqualsName(s);
  if (const TvxPDBaseObject* t = GetValueRaw("Types")) return t->EqualsName(s);
  return false;
}

// Unlike the array clone, each value is cloned into new entries; the constructor leaves the clone
// marked modified.
PDObjectPtr TvxPDDictionary::Clone() const {
  auto copy = std::make_unique<TvxPDDictionary>(dict_->doc);
  copy->CopyNumbers(*this);
  for (const auto& [key, value] : dict_->entries)
    copy->dict_->Append(key, value ? value->Clone() : nullptr);
  copy->dict_->Sort();
  return copy;
}

// Values are deep-copied and appended to the entries already held.
void TvxPDDictionary::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  if (!source.IsDictionary() || &source == this) return;
  const auto& from = static_cast<const TvxPDDictionary&>(source);
  for (const auto& [key, value] : from.dict_->entries)
    dict_->Append(key, value ? DeepCopy(*value, dict_->doc) : nullptr);
}

void TvxPDDictionary::CollectRefs(PDRefList& list) const {
  for (const auto& entry : dict_->entries) CollectRefsOf(entry.second.get(), list);
}

int64_t TvxPDDictionary::Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) {
  if (!stream) throw PDBaseExceptions::ExInvalidStream();
  ContainerWriter w(*this, dict_->doc, stream, xref);
  PDRefList refs;
  CollectRefs(refs);
  int64_t written = 0;
  if (!w.Start(refs, onlyModified, written)) return written;
  written += stream->WriteString("<<");
  for (const auto& [key, value] : dict_->entries) {
    written += stream->WriteString("/" + key + " ");
    // The password hashes are written as they are; so are the file identifiers.
    const bool plain = key == "U" || key == "O";
    // An /ID array is written item by item with plain strings, so the identifiers keep their
    // stored bytes under encryption.
    TvxPDArray* ids = key == "ID" ? AsArray(value.get()) : nullptr;
    if (ids) {
      written += stream->WriteString("[ ");
      for (int32_t i = 0; i < ids->GetCount(); ++i)
        written += w.Item(ids->GetItemRaw(i), onlyModified, true) + stream->WriteString(" ");
      written += stream->WriteString("]");
    } else {
      written += w.Item(value.get(), onlyModified, plain);
    }
    written += stream->WriteString(" ");
  }
  written += stream->WriteString(IsIndirect() ? ">>\r\nendobj\r\n" : ">>");
  return written;
}

// --- stream objects ----------------------------------------------------------------------

TvxPDStream::TvxPDStream(StreamRef data, std::unique_ptr<TvxPDDictionary> dict)
    : data_(std::move(data)), dict_(std::move(dict)) {}

std::unique_ptr<TvxPDStream> TvxPDStream::CreateIndirect(StreamRef data,
                                                         std::unique_ptr<TvxPDDictionary> dict,
                                                         int32_t objNum, int32_t genNum) {
  auto s = std::make_unique<TvxPDStream>(std::move(data), std::move(dict));
  s->SetObjNum(objNum);
  s->SetGenNum(genNum);
  return s;
}

// The stream's own document if set, else its dictionary's.
TvxPDBaseDoc* TvxPDStream::GetDocument() const {
  if (doc_) return doc_;
  return dict_ ? dict_->GetDocument() : nullptr;
}

void TvxPDStream::Reset() {
  // Missing data and any failure to reset both surface as ExInvalidStream.
  try {
    if (!data_) throw PDBaseExceptions::ExInvalidStream();
    data_->Reset();
  } catch (...) {
    throw PDBaseExceptions::ExInvalidStream();
  }
}

// The clone shares this object's data and gets a cloned dictionary; it starts unmodified.
PDObjectPtr TvxPDStream::Clone() const {
  auto copy = std::make_unique<TvxPDStream>(
      data_, dict_ ? std::unique_ptr<TvxPDDictionary>(
                         static_cast<TvxPDDictionary*>(dict_->Clone().release()))
                   : nullptr);
  copy->CopyNumbers(*this);
  copy->SetModified(false);
  return copy;
}

void TvxPDStream::Assign(const TvxPDBaseObject& source) {
  CopyNumbers(source);
  if (!source.IsStream() || &source == this) return;
  const auto& from = static_cast<const TvxPDStream&>(source);
  // The source's base stream is shared, not its chain of stages; the dictionary is rebuilt as a
  // deep copy of the source's.
  data_ = from.data_ ? StreamRef::Share(from.data_->GetBaseStream()) : nullptr;
  dict_ = std::make_unique<TvxPDDictionary>(GetDocument());
  if (from.dict_) dict_->Assign(*from.dict_);
}

StreamRef TvxPDStream::Encode() {
  if (!dict_ || !data_) return nullptr;
  const TvxPDInteger* length = AsInteger(dict_->GetValue("Length"));
  // A missing, non-integer or zero /Length gives no encoded copy, and Write then copies the stored
  // bytes.
  if (!length || length->GetValue() == 0) return nullptr;
  auto out = TvxMemoryStream::FromBytes({});
  // Image data still encoded as read (not through decryption) is saved unchanged, with the
  // filter entries that describe it.
  const int kind = data_->GetKind();
  if (kind == skDCT || kind == skJBIG2) {
    auto* stage = dynamic_cast<TvxFilterStream*>(data_.get());
    // No source, or a source that is not decryption, means the bytes below were never decrypted,
    // so /Length raw bytes are copied unchanged.
    if (stage && (!stage->Source() || stage->Source()->GetKind() != skDecrypt)) {
      const Bytes raw = ReadRaw(data_->GetBaseStream(), length->GetValue());
      out->Write(raw.data(), static_cast<int64_t>(raw.size()));
      return out;
    }
  }
  const TvxPDBaseObject* filter = dict_->GetValue("Filter");
  // Formats the engine cannot re-encode keep their filter and their decoded bytes.
  const bool keepsFilter =
      filter && (filter->EqualsName("JBIG2Decode") || filter->EqualsName("JPXDecode") ||
                 filter->EqualsName("JBIG2Globals"));
  const bool metadata = dict_->IsType("Metadata");
  // Reset first so ReadAll reads the decoded data from its start.
  Reset();
  Bytes bytes = data_->ReadAll();
  if (!keepsFilter) {
    // /DecodeParms described the old encoding, so it goes whenever the filter changes.
    dict_->Remove("DecodeParms");
    if (metadata) {
      dict_->Remove("Filter");  // metadata stays readable as plain text
    } else {
      // Everything else is Flate compressed and labelled so.
      bytes = TvxFlateEncode::Compress(bytes.data(), bytes.size());
      dict_->SetValue("Filter", std::make_unique<TvxPDName>("FlateDecode"));
    }
  }
  out->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  // /Length becomes the size stored; example: 1000 decoded bytes compressing to 312 give /Length
  // 312.
  dict_->SetValue("Length", std::make_unique<TvxPDInteger>(static_cast<int32_t>(bytes.size())));
  return out;
}

int64_t TvxPDStream::Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) {
  if (!stream) throw PDBaseExceptions::ExInvalidStream();
  if (!dict_) return 0;
  TvxPDBaseDoc* doc = GetDocument();
  ContainerWriter w(*this, doc, stream, xref);
  // A changed dictionary marks the stream modified, so onlyModified mode still writes it.
  if (dict_->IsModified()) SetModified(true);
  PDRefList refs;
  dict_->CollectRefs(refs);
  int64_t written = 0;
  if (!w.Start(refs, onlyModified, written)) return written;
  // Read before Encode rewrites /Length, so copying the stored bytes uses the length they were
  // read with.
  const int32_t rawLength = IntOr(dict_.get(), "Length", 0);
  const bool encrypts = doc && doc->EncryptsOutput();
  StreamRef encoded;
  // Data is re-encoded when changed, when unfiltered, or when output is encrypted; otherwise the
  // stored bytes go out as they are.
  if (IsModified() || !dict_->GetValueRaw("Filter") || encrypts) {
    encoded = Encode();
    // Encryption follows encoding, and /Length is set again to the cipher's size.
    if (encoded && encrypts) {
      encoded->Reset();
      Bytes plain = encoded->ReadAll();
      const std::string cipher =
          doc->EncryptString(std::string(plain.begin(), plain.end()), GetObjNum(), 0);
      encoded = TvxMemoryStream::FromBytes(Bytes(cipher.begin(), cipher.end()));
      dict_->SetValue("Length",
                      std::make_unique<TvxPDInteger>(static_cast<int32_t>(cipher.size())));
    }
    SetModified(true);
  }
  // The dictionary is written as a direct one inside this object.
  const int32_t num = dict_->GetObjNum(), gen = dict_->GetGenNum();
  // Numbers of -1 make the dictionary direct for this write, so it gets no header or table entry;
  // they are restored right after.
  dict_->SetObjNum(-1);
  dict_->SetGenNum(-1);
  dict_->SetParentObjNum(IsIndirect() ? GetObjNum() : GetParentObjNum());
  // false: the whole dictionary is written, since the stream object around it is being written.
  written += dict_->Write(stream, false, xref);
  dict_->SetObjNum(num);
  dict_->SetGenNum(gen);
  written += stream->WriteString("\r\nstream\r\n");
  // Without an encoded copy, the first rawLength bytes of the base stream are copied as stored.
  if (encoded) {
    encoded->Reset();
    written += stream->CopyFrom(encoded.get(), INT64_MAX);
  } else if (data_) {
    written += stream->Write(ReadRaw(data_->GetBaseStream(), rawLength));
  }
  if (IsIndirect()) written += stream->WriteString("\r\nendstream\r\nendobj\r\n");
  return written;
}

}  // namespace vx
