#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/object.h"
#include "engine/base/recursion_guard.h"
#include "engine/model/objects.h"

namespace vx {

class TvxBaseStream;
class TvxObjectStream;
class TvxPDBaseDoc;
class TvxPDDictionary;
class TvxPDStream;
class TvxStream;
class TvxXRefScanner;

// One cross-reference entry: type 0 free, 1 in use at a byte offset, 2 inside an object
// stream (offset = the object stream's number, generation = the index inside it). Offset -1
// marks an entry no section has set yet.
class TvxPDXRefEntry : public TvxObject {
 public:
  TvxPDXRefEntry() = default;
  TvxPDXRefEntry(int64_t offset, int32_t generation, uint8_t type)
      : offset_(offset), generation_(generation), type_(type) {}

  int64_t GetOffset() const { return offset_; }
  int32_t GetGeneration() const { return generation_; }
  uint8_t GetType() const { return type_; }
  void SetOffset(int64_t v) { offset_ = v; }
  void SetGeneration(int32_t v) { generation_ = v; }
  void SetType(uint8_t v) { type_ = v; }
  bool IsSet() const { return offset_ != -1; }

 private:
  int64_t offset_ = -1;
  int32_t generation_ = -1;
  uint8_t type_ = 0;
};

// The cross-reference table of a file: reads the chain of sections (classic tables,
// cross-reference streams, hybrid files) newest first, keeps the newest trailer and the
// highest object number, and fetches single objects from their offset or object stream.
// Damaged data is not reconstructed: a first section that yields no trailer stops loading.
// A default-constructed table has no file: the writer fills it with SetEntry.
class TvxPDXRef : public TvxObject {
 public:
  // How many parsed object streams are kept for fetching further objects from them.
  static constexpr size_t kCachedObjectStreams = 4;
  // Object streams built one inside another's construction (a /Length kept in another
  // object stream) deeper than this give no objects.
  static constexpr int kMaxObjectStreamNesting = limits::kObjectStreamNesting;

  TvxPDXRef();
  // Reads `stream` (a window over the whole file, not owned) for `doc` (not owned, may be
  // null), which resolves references and decrypts.
  TvxPDXRef(TvxPDBaseDoc* doc, TvxBaseStream* stream);
  ~TvxPDXRef() override;
  TvxPDXRef(const TvxPDXRef&) = delete;
  TvxPDXRef& operator=(const TvxPDXRef&) = delete;

  // Reads the chain of sections that "startxref" starts. True when no section was broken.
  // Raises ExInvalidPDFFile (empty file), ExStartXrefNotFound and
  // ExImproperCrossRefTableOrStream (the first section gives no trailer).
  bool ReadXRef();
  // The offset after the last whole-word "startxref" (searched once, then cached).
  int64_t FindStartXRef();

  // A new object the caller owns: object `objNum` with its numbers set and its modified
  // and written flags cleared, or a TvxPDError when the entry does not lead to it. Raises
  // the object model's ExInvalidStream without a file; exceptions of the parser pass.
  PDObjectPtr FetchObject(int32_t objNum);

  // The entry of `objNum`, or nullptr when the table has none.
  const TvxPDXRefEntry* GetEntry(int32_t objNum) const;
  // At least the highest object number plus one for a table read from a file.
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // The newest trailer dictionary (kept by the table), or nullptr.
  TvxPDDictionary* GetTrailer() const { return trailer_.get(); }
  TvxPDBaseDoc* GetDocument() const { return doc_; }
  int32_t GetMaxObjNum() const { return maxObjNum_; }
  void SetMaxObjNum(int32_t n) { maxObjNum_ = n; }
  // Appends unset entries until the table holds `count` entries.
  void GrowEntries(int32_t count);
  // Stores a copy of `entry` under `objNum` (the writer's side), first growing the table to
  // objNum + 1024 entries when it is shorter; raises the highest object number to objNum.
  void SetEntry(int32_t objNum, const TvxPDXRefEntry& entry);
  bool IsChanged() const { return changed_; }
  // False once a section of the chain turned out to be broken.
  bool IsClean() const { return clean_; }

  // The most object numbers a table read from a file may cover: bounded by what the file
  // can hold, so that a few bytes of hostile data cannot allocate gigabytes of entries.
  int64_t MaxEntries() const;

 private:
  // Reads the section at `offset`; true when it names a further one (then in `offset`).
  // A section reached through /XRefStm (`inChain` false) has its /Prev and /XRefStm ignored.
  bool ReadSection(int64_t& offset, bool inChain);
  // Each returns false for a broken section (and clears the clean flag) or a last one.
  bool ReadXRefTable(TvxXRefScanner& scanner, TvxStream& window, int64_t& offset, bool inChain);
  bool ReadXRefStream(TvxPDStream& stream, int64_t& offset);
  bool ReadXRefStreamEntries(TvxStream& data, const int widths[3], int64_t count, int64_t first);
  // Grows the table for a subsection that ends before `end`; false when `end` is beyond what
  // the table may cover.
  bool GrowFor(int64_t end);
  bool Broken();
  void KeepTrailer(const TvxPDDictionary& dict);

  // The parsed object stream `streamNum` (kept for later requests), or nullptr while it is
  // being built or when object streams are nested too deep.
  TvxObjectStream* GetObjectStream(int32_t streamNum);
  void DropObjectStream(int32_t streamNum);

  std::vector<TvxPDXRefEntry> entries_;
  TvxBaseStream* stream_ = nullptr;
  TvxPDBaseDoc* doc_ = nullptr;
  int64_t startXRef_ = 0;
  std::unique_ptr<TvxPDDictionary> trailer_;
  // Parsed object streams, the most recently used first.
  std::vector<std::unique_ptr<TvxObjectStream>> objectStreams_;
  // Numbers of the object streams under construction.
  TvxRecursionGuard building_{kMaxObjectStreamNesting};
  // Offsets of the sections read through startxref and /Prev, and through /XRefStm.
  std::unordered_set<int64_t> chainVisited_;
  std::unordered_set<int64_t> streamVisited_;
  int32_t maxObjNum_ = 0;
  bool changed_ = false;
  bool clean_ = true;
};

}  // namespace vx
