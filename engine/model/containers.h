#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/stream.h"
#include "engine/model/objects.h"

namespace vx {

class TvxPDBaseDoc;
class TvxPDDictionary;

// Indirect references found inside a container, for the writer.
using PDRefList = std::vector<TvxPDIndirectRef*>;

// The item storage of an array, shared by the clones of one array.
class TvxArray : public TvxObject {
 public:
  explicit TvxArray(TvxPDBaseDoc* doc) : doc(doc) {}
  TvxPDBaseDoc* doc;  // not owned
  std::vector<PDObjectPtr> items;
};

class TvxPDArray final : public TvxPDBaseObject {
 public:
  explicit TvxPDArray(TvxPDBaseDoc* doc = nullptr);

  // Appends `obj`, which the array owns from then on.
  void Add(PDObjectPtr obj);
  int32_t GetCount() const { return static_cast<int32_t>(storage_->items.size()); }
  // The item with an indirect reference resolved through the document (the reference itself
  // without a document); nullptr out of range or when the document has no such object.
  TvxPDBaseObject* GetItem(int32_t index) const;
  TvxPDBaseObject* GetItemRaw(int32_t index) const;
  // A clone of GetItem, or a new null object; the caller owns it.
  PDObjectPtr GetItemCopy(int32_t index) const;
  TvxPDBaseDoc* GetDocument() const { return storage_->doc; }

  bool IsArray() const override { return true; }
  // Shares the item storage: adding to the clone adds to the original as well.
  PDObjectPtr Clone() const override;
  // A deep copy of the source's items, bound to this array's document.
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) override;
  void CollectRefs(PDRefList& list) const;

 private:
  std::shared_ptr<TvxArray> storage_;
};

// The entry storage of a dictionary: key (the name's decoded text) and owned value pairs.
// Entries keep the order in which they were added until a lookup sorts them by key (a
// byte-wise order, stable, so among equal keys the one added last stays last and wins).
class TvxDict : public TvxObject {
 public:
  using Entry = std::pair<std::string, PDObjectPtr>;
  explicit TvxDict(TvxPDBaseDoc* doc) : doc(doc) {}

  void Append(std::string key, PDObjectPtr value);
  // Index of the entry a lookup of `key` answers (the last of equal keys), or -1.
  ptrdiff_t Find(std::string_view key);
  void Sort();

  TvxPDBaseDoc* doc;  // not owned
  std::vector<Entry> entries;

 private:
  bool sorted_ = true;
};

class TvxPDDictionary final : public TvxPDBaseObject {
 public:
  explicit TvxPDDictionary(TvxPDBaseDoc* doc = nullptr);
  static std::unique_ptr<TvxPDDictionary> CreateIndirect(int32_t objNum, int32_t genNum,
                                                         TvxPDBaseDoc* doc);

  // Appends the pair without looking for an existing key; the dictionary owns `value`.
  void Add(std::string key, PDObjectPtr value);
  // The value under `key` with an indirect reference resolved through the document; nullptr
  // when absent. Lookups sort the entries (index order changes) but never add or drop any.
  TvxPDBaseObject* GetValue(std::string_view key) const;
  TvxPDBaseObject* GetValueRaw(std::string_view key) const;
  // A clone of GetValue, or a new null object; the caller owns it.
  PDObjectPtr GetValueCopy(std::string_view key) const;

  int32_t GetCount() const { return static_cast<int32_t>(dict_->entries.size()); }
  // Empty text out of range.
  const std::string& GetKey(int32_t index) const;
  TvxPDBaseObject* GetValueAt(int32_t index) const;
  TvxPDBaseObject* GetValueAtRaw(int32_t index) const;

  // Deletes the entry a lookup of `key` finds, if any.
  void Remove(std::string_view key);
  // Replaces the entry under `key`. Passing the value already stored there keeps it.
  void SetValue(std::string key, PDObjectPtr value);

  // Whether /Type (or, without /Type, /Types) is the name `s`; entries are not resolved.
  bool IsType(std::string_view s) const override;
  TvxPDBaseDoc* GetDocument() const { return dict_->doc; }
  void SetDocument(TvxPDBaseDoc* doc) { dict_->doc = doc; }

  bool IsDictionary() const override { return true; }
  // A deep copy with its entries sorted; counts as modified.
  PDObjectPtr Clone() const override;
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) override;
  void CollectRefs(PDRefList& list) const;

 private:
  std::unique_ptr<TvxDict> dict_;
};

// A stream object: its dictionary and its decoded data (usually the last stage of a filter
// chain, shared by clones).
class TvxPDStream final : public TvxPDBaseObject {
 public:
  explicit TvxPDStream(TvxPDBaseDoc* doc = nullptr) : doc_(doc) {}
  TvxPDStream(StreamRef data, std::unique_ptr<TvxPDDictionary> dict);
  static std::unique_ptr<TvxPDStream> CreateIndirect(StreamRef data,
                                                     std::unique_ptr<TvxPDDictionary> dict,
                                                     int32_t objNum, int32_t genNum);

  TvxPDDictionary* GetDictionary() const { return dict_.get(); }
  void SetDictionary(std::unique_ptr<TvxPDDictionary> dict) { dict_ = std::move(dict); }
  TvxStream* GetStream() const { return data_.get(); }
  TvxPDBaseDoc* GetDocument() const;

  // Starts the data over; any failure (no data, a decoder rejecting its data) raises the
  // object model's ExInvalidStream.
  void Reset();
  // The next decoded byte, -1 at the end (also when there is no data).
  int GetChar() { return data_ ? data_->Next() : -1; }

  bool IsStream() const override { return true; }
  bool IsType(std::string_view) const override { return false; }
  PDObjectPtr Clone() const override;
  // Takes the source's raw (undecoded) data and a copy of its dictionary.
  void Assign(const TvxPDBaseObject& source) override;
  int64_t Write(TvxStream* stream, bool onlyModified, TvxPDXRef* xref) override;
  // Writer side: the bytes to save (see the .cpp); updates /Filter and /Length.
  StreamRef Encode();

 private:
  StreamRef data_;
  std::unique_ptr<TvxPDDictionary> dict_;
  TvxPDBaseDoc* doc_ = nullptr;
};

// The object as a dictionary or an array; nullptr when it is another kind or no object.
inline TvxPDDictionary* AsDictionary(TvxPDBaseObject* o) {
  return o && o->IsDictionary() ? static_cast<TvxPDDictionary*>(o) : nullptr;
}
inline TvxPDArray* AsArray(TvxPDBaseObject* o) {
  return o && o->IsArray() ? static_cast<TvxPDArray*>(o) : nullptr;
}

}  // namespace vx
