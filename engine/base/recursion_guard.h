#pragma once

// Guards a recursive walk over file structures that may loop (forms drawing forms, colour
// spaces naming themselves as base, stitching functions, nested loads): a walk enters a key
// before descending and leaves it on the way back; entering fails when the key is already
// being walked or the depth limit is reached, and the caller then treats the item as absent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vx {

// What identifies one step of a walk: an object number where the object is not read yet,
// or an object's identity where it exists.
struct TvxRecursionKey {
  enum Kind : uint8_t { kObjectNumber, kIdentity, kNone };
  Kind kind = kNone;
  uint64_t value = 0;

  static TvxRecursionKey ObjectNumber(int64_t n) {
    return {kObjectNumber, static_cast<uint64_t>(n)};
  }
  static TvxRecursionKey Identity(const void* p) {
    return {kIdentity, reinterpret_cast<uintptr_t>(p)};
  }
  // A step counted for depth only (nothing identifies it).
  static TvxRecursionKey None() { return {}; }
  bool operator==(const TvxRecursionKey&) const = default;
  // For sets of keys that outlive one walk (items drawn once however often they are named).
  struct Hash {
    size_t operator()(const TvxRecursionKey& k) const {
      return std::hash<uint64_t>()(k.value) ^ (static_cast<size_t>(k.kind) << 1);
    }
  };
};

class TvxRecursionGuard {
 public:
  explicit TvxRecursionGuard(int maxDepth) : maxDepth_(maxDepth) {}
  TvxRecursionGuard(const TvxRecursionGuard&) = delete;
  TvxRecursionGuard& operator=(const TvxRecursionGuard&) = delete;

  // One entered step; leaves it when destroyed. `entered()` is false when the step was
  // refused (already being walked, or too deep), and then nothing is left.
  class Scope {
   public:
    Scope(Scope&& o) noexcept : guard_(o.guard_) { o.guard_ = nullptr; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    ~Scope() {
      if (guard_) guard_->active_.pop_back();
    }
    bool entered() const { return guard_ != nullptr; }
    explicit operator bool() const { return entered(); }

   private:
    friend class TvxRecursionGuard;
    explicit Scope(TvxRecursionGuard* g) : guard_(g) {}
    TvxRecursionGuard* guard_;
  };

  [[nodiscard]] Scope Enter(TvxRecursionKey key) {
    if (Depth() >= maxDepth_) return Scope(nullptr);
    if (key.kind != TvxRecursionKey::kNone && IsActive(key)) return Scope(nullptr);
    active_.push_back(key);
    return Scope(this);
  }
  // Whether `key` is being walked now.
  bool IsActive(TvxRecursionKey key) const {
    return std::find(active_.begin(), active_.end(), key) != active_.end();
  }
  int Depth() const { return static_cast<int>(active_.size()); }
  int MaxDepth() const { return maxDepth_; }

 private:
  int maxDepth_;
  std::vector<TvxRecursionKey> active_;
};

}  // namespace vx
