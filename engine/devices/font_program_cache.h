#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/bytes.h"

namespace vx {

// What a device opens once per embedded font program (a glyph outliner, say), found again by
// the program's 32-bit hash. Two different programs can share a hash, so a hit also compares
// the program's bytes: a clash opens the second program instead of drawing with the first.
// Entries share the program's buffer with its other holders rather than copy it.
template <class T>
class TvxFontProgramCache {
 public:
  // The entry made for exactly these bytes; nullptr when there is none.
  T* Find(uint32_t hash, const Bytes& program) const {
    for (const Entry& e : entries_)
      if (e.hash == hash && (e.program.get() == &program || *e.program == program))
        return e.value.get();
    return nullptr;
  }
  // Keeps `value` for these bytes (held on to tell clashes apart).
  T* Add(uint32_t hash, SharedBytes program, std::unique_ptr<T> value) {
    entries_.push_back(Entry{hash, std::move(program), std::move(value)});
    return entries_.back().value.get();
  }
  size_t Size() const { return entries_.size(); }
  template <class F>
  void ForEach(F&& visit) {
    for (Entry& e : entries_) visit(*e.value);
  }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    uint32_t hash;
    SharedBytes program;
    std::unique_ptr<T> value;
  };
  std::vector<Entry> entries_;
};

}  // namespace vx
