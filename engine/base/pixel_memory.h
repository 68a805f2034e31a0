#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vx {

// The system's large page, which one page fault fills where a 4 KiB page takes one each.
constexpr size_t kLargePage = size_t{2} << 20;
// Pixel buffers of this many bytes and more are mapped from the system on their own.
constexpr size_t kLargePixelMemory = size_t{4} << 20;

// `bytes` rounded up to whole large pages, mapped from the system on a large page's boundary
// and advised to be held in large pages where the system has them; null when none can be had.
// Given back with munmap, in one piece or in parts.
void* MapInLargePages(size_t bytes);
// Memory for `bytes` of pixels, its content undefined: from the heap, or for a large buffer
// mapped on its own in large pages where the system has them. Raises std::bad_alloc.
void* AllocatePixelMemory(size_t bytes);
// Gives back what AllocatePixelMemory(`bytes`) gave.
void FreePixelMemory(void* data, size_t bytes) noexcept;

// An allocator whose containers leave the elements a resize adds unwritten: a pixel buffer that
// is written whole before it is read is not cleared first, which would touch all its memory
// once more. A value given to a resize or a constructor is written as usual.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePixelMemory(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { FreePixelMemory(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const PixelAllocator&, const PixelAllocator&) { return true; }
};

// Bytes of pixels, left unwritten when sized.
using PixelBytes = std::vector<uint8_t, PixelAllocator<uint8_t>>;

}  // namespace vx
