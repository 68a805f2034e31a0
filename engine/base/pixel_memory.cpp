#include "engine/base/pixel_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace vx {

namespace {

size_t MappedBytes(size_t bytes) {
  return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

bool Mapped(size_t bytes) {
  return bytes >= kLargePixelMemory;
}

}  // namespace

void* MapInLargePages(size_t bytes) {
  const size_t mapped = MappedBytes(bytes);
  // Mapped with a large page to spare, so that the memory can start on a large page's boundary;
  // what lies outside goes back at once.
  void* raw = ::mmap(nullptr, mapped + kLargePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t end = start + mapped + kLargePage;
  if (aligned > start) ::munmap(raw, aligned - start);
  if (end > aligned + mapped)
    ::munmap(reinterpret_cast<void*>(aligned + mapped), end - aligned - mapped);
  // Where the system allows it, the memory comes in 2 MiB pages: a page fault on 4 KiB pages
  // costs as much as writing several hundred kilobytes (a Letter page at 300 dpi takes 14,000
  // of them), and large pixel buffers are written whole anyway.
  ::madvise(reinterpret_cast<void*>(aligned), mapped, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void* AllocatePixelMemory(size_t bytes) {
  if (!Mapped(bytes)) return ::operator new(bytes);
  void* data = MapInLargePages(bytes);
  if (!data) throw std::bad_alloc();
  return data;
}

void FreePixelMemory(void* data, size_t bytes) noexcept {
  if (!data) return;
  if (Mapped(bytes))
    ::munmap(data, MappedBytes(bytes));
  else
    ::operator delete(data);
}

}  // namespace vx
