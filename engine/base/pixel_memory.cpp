#include "engine/base/pixel_memory.h"

#include <sys/mman.h>

#include <new>

namespace vx {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t MappedBytes(size_t bytes) {
  return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

}  // namespace

bool MapsPixelMemory(size_t bytes) {
  return bytes >= kLargePixelMemory;
}

void* AllocatePixelMemory(size_t bytes) {
  if (!MapsPixelMemory(bytes)) return ::operator new(bytes);
  void* data = ::mmap(nullptr, MappedBytes(bytes), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  // Where the system allows it, the memory comes in 2 MiB pages: a page fault on 4 KiB pages
  // costs as much as writing several hundred kilobytes (a Letter page at 300 dpi takes 14,000
  // of them), and large pixel buffers are written whole anyway.
  ::madvise(data, MappedBytes(bytes), MADV_HUGEPAGE);
  return data;
}

void FreePixelMemory(void* data, size_t bytes) noexcept {
  if (!data) return;
  if (MapsPixelMemory(bytes))
    ::munmap(data, MappedBytes(bytes));
  else
    ::operator delete(data);
}

}  // namespace vx
