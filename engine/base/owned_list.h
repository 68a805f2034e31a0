#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vx {

// A list that owns its items: an item is freed when it is deleted, or when the list goes,
// unless it was extracted first. Items may own lists of their own (trees of outline items);
// freeing walks such a tree with a work list instead of recursing, so a hostile file that
// nests items a million deep cannot exhaust the stack. T tells its own list through
// `TakeChildItems(std::vector<std::unique_ptr<T>>& into)`, moving its items there.
template <class T>
class TvxOwnedList {
 public:
  TvxOwnedList() = default;
  TvxOwnedList(const TvxOwnedList&) = delete;
  TvxOwnedList& operator=(const TvxOwnedList&) = delete;
  ~TvxOwnedList() { FreeItems(std::move(items_)); }

  int32_t GetCount() const { return static_cast<int32_t>(items_.size()); }
  // nullptr out of range.
  T* GetItem(int32_t index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<size_t>(index)].get() : nullptr;
  }
  T* First() const { return GetItem(0); }
  T* Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return items_.back().get();
  }
  // Hands the item over to the caller; nullptr out of range.
  std::unique_ptr<T> Extract(int32_t index) {
    if (!GetItem(index)) return nullptr;
    auto item = std::move(items_[static_cast<size_t>(index)]);
    items_.erase(items_.begin() + index);
    return item;
  }
  void Delete(int32_t index) { FreeItems({}, Extract(index)); }

  void TakeItems(std::vector<std::unique_ptr<T>>& into) {
    for (auto& item : items_) into.push_back(std::move(item));
    items_.clear();
  }

 private:
  static void FreeItems(std::vector<std::unique_ptr<T>> pending, std::unique_ptr<T> extra = {}) {
    if (extra) pending.push_back(std::move(extra));
    while (!pending.empty()) {
      std::unique_ptr<T> item = std::move(pending.back());
      pending.pop_back();
      item->TakeChildItems(pending);
    }
  }

  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace vx
