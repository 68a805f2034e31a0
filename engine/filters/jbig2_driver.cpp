#include "engine/filters/jbig2_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/platform_stream.h"
#include "engine/filters/jbig2_screen.h"

// Last, and with its "inline" macro undone: the header defines inline away when it is not
// a macro already, which breaks every C++ header that follows it.
extern "C" {
#include <jbig2.h>
}
#undef inline

namespace vx {

namespace {

// The library's allocator: every block carries its size in front, so the total it holds
// can be kept under a budget. A request past the budget fails like an exhausted heap,
// which the library reports as a fatal error of the segment being decoded.
struct BudgetAllocator {
  Jbig2Allocator base;  // first: the library hands this address back to the callbacks
  size_t used = 0;
  size_t limit = 0;
};

constexpr size_t kHeader = alignof(std::max_align_t);

BudgetAllocator* Budget(Jbig2Allocator* a) {
  return reinterpret_cast<BudgetAllocator*>(a);
}
size_t& BlockSize(void* block) {
  return *static_cast<size_t*>(block);
}

void* BudgetAlloc(Jbig2Allocator* a, size_t size) {
  BudgetAllocator* b = Budget(a);
  if (size > b->limit - b->used) return nullptr;
  void* block = std::malloc(size + kHeader);
  if (!block) return nullptr;
  BlockSize(block) = size;
  b->used += size;
  return static_cast<uint8_t*>(block) + kHeader;
}

void BudgetFree(Jbig2Allocator* a, void* p) {
  if (!p) return;
  void* block = static_cast<uint8_t*>(p) - kHeader;
  Budget(a)->used -= BlockSize(block);
  std::free(block);
}

void* BudgetRealloc(Jbig2Allocator* a, void* p, size_t size) {
  if (!p) return BudgetAlloc(a, size);
  BudgetAllocator* b = Budget(a);
  void* block = static_cast<uint8_t*>(p) - kHeader;
  const size_t old = BlockSize(block);
  if (size > old && size - old > b->limit - b->used) return nullptr;
  void* grown = std::realloc(block, size + kHeader);
  if (!grown) return nullptr;
  BlockSize(grown) = size;
  b->used = b->used - old + size;
  return static_cast<uint8_t*>(grown) + kHeader;
}

// Warnings and errors of the library never reach the user.
void IgnoreMessage(void*, const char*, Jbig2Severity, uint32_t) {}

// Feeds the stream from its position in pieces, up to the first segment the screen turns
// away, until the library reports an error.
void Feed(Jbig2Ctx* ctx, TMemoryStream& stream) {
  const std::vector<uint8_t>& bytes = stream.Bytes();
  const size_t start =
      static_cast<size_t>(std::clamp<int64_t>(stream.GetPosition(), 0, bytes.size()));
  const uint8_t* data = bytes.data() + start;
  const size_t size = ScreenJBIG2Segments(data, bytes.size() - start, kJBIG2MaxPagePixels);
  stream.SetPosition(static_cast<int64_t>(start + size));
  for (size_t done = 0; done < size;) {
    const size_t piece = std::min(kJBIG2FeedPiece, size - done);
    if (jbig2_data_in(ctx, data + done, piece) != 0) return;
    done += piece;
  }
}

}  // namespace

void WritePbm(uint32_t width, uint32_t height, uint32_t stride, const uint8_t* rows,
              TMemoryStream& out) {
  char header[48];
  const int len = std::snprintf(header, sizeof header, "P4\n%u %u\n", width, height);
  out.Write(header, len);
  const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
  for (uint32_t y = 0; y < height; ++y)
    out.Write(rows + static_cast<size_t>(y) * stride, static_cast<int64_t>(rowBytes));
}

int DecodeJBIG2Stream(TMemoryStream* page, TMemoryStream* globals, TMemoryStream& output,
                      size_t memoryBudget) {
  if (!page) return 1;
  BudgetAllocator allocator;
  allocator.base = {BudgetAlloc, BudgetFree, BudgetRealloc};
  allocator.limit = memoryBudget;

  Jbig2Ctx* globalCtx =
      jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, IgnoreMessage, nullptr);
  if (!globalCtx) return 0;
  if (globals) Feed(globalCtx, *globals);
  Jbig2GlobalCtx* global = jbig2_make_global_ctx(globalCtx);

  Jbig2Ctx* ctx =
      jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, global, IgnoreMessage, nullptr);
  if (ctx) {
    Feed(ctx, *page);
    // Finishes a page whose end-of-page segment is missing, or whose last segment gives
    // no data length, from what has arrived.
    jbig2_complete_page(ctx);
    bool written = false;
    while (Jbig2Image* image = jbig2_page_out(ctx)) {
      const bool fits = static_cast<int64_t>(image->width) * image->height <= kJBIG2MaxPagePixels &&
                        image->stride >= (static_cast<uint64_t>(image->width) + 7) / 8;
      if (!written && fits && image->data)
        WritePbm(image->width, image->height, image->stride, image->data, output);
      written = true;  // later pages are never read back
      jbig2_release_page(ctx, image);
    }
    jbig2_ctx_free(ctx);  // the page context goes before the segments it may refer to
  }
  jbig2_global_ctx_free(global);
  return 0;
}

}  // namespace vx
