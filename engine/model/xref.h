#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/object.h"

namespace vx {

// One cross-reference entry: type 0 free, 1 in use at a byte offset, 2 inside an object
// stream (offset = the object stream's number, generation = the index inside it).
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

 private:
  int64_t offset_ = -1;
  int32_t generation_ = -1;
  uint8_t type_ = 0;
};

// The cross-reference table: entries by object number and the highest object number.
class TvxPDXRef : public TvxObject {
 public:
  int32_t GetMaxObjNum() const { return maxObjNum_; }
  void SetMaxObjNum(int32_t n) { maxObjNum_ = n; }
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // The entry of `objNum`, or nullptr when the table has none.
  const TvxPDXRefEntry* GetEntry(int32_t objNum) const;
  // Stores a copy of `entry` under `objNum`, growing the table by doubling.
  void SetEntry(int32_t objNum, const TvxPDXRefEntry& entry);
  bool IsChanged() const { return changed_; }

 private:
  std::vector<TvxPDXRefEntry> entries_;
  int32_t maxObjNum_ = 0;
  bool changed_ = false;
};

}  // namespace vx
