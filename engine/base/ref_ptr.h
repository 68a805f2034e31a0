#pragma once

#include <cstddef>
#include <utility>

namespace vx {

// Owning pointer for intrusively counted objects (AddRef/Release, count starting at 1).
// Adopting a freshly created object takes over its initial count; copies add a reference;
// the last holder to go away frees the object.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}
  RefPtr(const RefPtr& o) : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  RefPtr(RefPtr<U>&& o) noexcept : p_(o.Detach()) {}
  template <class U>
  RefPtr(const RefPtr<U>& o) : p_(o.get()) {
    if (p_) p_->AddRef();
  }
  ~RefPtr() { reset(); }

  RefPtr& operator=(RefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  // Takes over the reference the caller holds (a new object's initial count).
  static RefPtr Adopt(T* p) {
    RefPtr r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own to an object someone else already holds.
  static RefPtr Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      if (p->Release() == 0) delete p;
    }
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
RefPtr<T> MakeRef(Args&&... args) {
  return RefPtr<T>::Adopt(new T(std::forward<Args>(args)...));
}

template <class T, class U>
bool operator==(const RefPtr<T>& a, const RefPtr<U>& b) {
  return a.get() == b.get();
}

}  // namespace vx
