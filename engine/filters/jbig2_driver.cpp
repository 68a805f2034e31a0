#include "engine/filters/jbig2_driver.h"

#include <algorithm>
#include <csetjmp>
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
// which the library reports as a fatal error of the segment being decoded. The live blocks
// are also kept in a ring, so that all of them can be let go when the library is stopped
// in the middle of its work (see CountMessage).
struct Block {
  size_t size = 0;
  Block* prev = nullptr;
  Block* next = nullptr;
};

struct BudgetAllocator {
  Jbig2Allocator base;  // first: the library hands this address back to the callbacks
  size_t used = 0;
  size_t limit = 0;
  Block live;  // the ring's head
  uint64_t messages = 0;
  std::jmp_buf* stop = nullptr;  // where the library is left when it says too much
};

// The block header, rounded up so that what follows keeps the heap's alignment.
constexpr size_t kHeader = (sizeof(Block) + alignof(std::max_align_t) - 1) /
                           alignof(std::max_align_t) * alignof(std::max_align_t);

BudgetAllocator* Budget(Jbig2Allocator* a) {
  return reinterpret_cast<BudgetAllocator*>(a);
}
Block* BlockOf(void* p) {
  return reinterpret_cast<Block*>(static_cast<uint8_t*>(p) - kHeader);
}
void* DataOf(Block* block) {
  return reinterpret_cast<uint8_t*>(block) + kHeader;
}
void Link(BudgetAllocator* b, Block* block) {
  block->prev = &b->live;
  block->next = b->live.next;
  b->live.next->prev = block;
  b->live.next = block;
}
void Unlink(Block* block) {
  block->prev->next = block->next;
  block->next->prev = block->prev;
}

void* BudgetAlloc(Jbig2Allocator* a, size_t size) {
  BudgetAllocator* b = Budget(a);
  if (size > b->limit - b->used) return nullptr;
  auto* block = static_cast<Block*>(std::malloc(size + kHeader));
  if (!block) return nullptr;
  block->size = size;
  Link(b, block);
  b->used += size;
  return DataOf(block);
}

void BudgetFree(Jbig2Allocator* a, void* p) {
  if (!p) return;
  Block* block = BlockOf(p);
  Budget(a)->used -= block->size;
  Unlink(block);
  std::free(block);
}

void* BudgetRealloc(Jbig2Allocator* a, void* p, size_t size) {
  if (!p) return BudgetAlloc(a, size);
  BudgetAllocator* b = Budget(a);
  Block* block = BlockOf(p);
  const size_t old = block->size;
  if (size > old && size - old > b->limit - b->used) return nullptr;
  Unlink(block);
  auto* grown = static_cast<Block*>(std::realloc(block, size + kHeader));
  if (!grown) {
    Link(b, block);  // a failed realloc leaves the block as it was
    return nullptr;
  }
  grown->size = size;
  Link(b, grown);
  b->used = b->used - old + size;
  return DataOf(grown);
}

// Every block the library still holds, let go.
void FreeAll(BudgetAllocator& b) {
  while (b.live.next != &b.live) {
    Block* block = b.live.next;
    Unlink(block);
    std::free(block);
  }
  b.used = 0;
}

// The library's messages never reach the user; they are counted. Some damage keeps the
// library in a loop that only says what it skips (a symbol dictionary whose height classes
// hold no symbols goes on until the height overflows: hundreds of millions of messages, half
// a minute), so past kJBIG2MostMessages it is left where it stands (see Guarded).
void CountMessage(void* data, const char*, Jbig2Severity, uint32_t) {
  auto* b = static_cast<BudgetAllocator*>(data);
  if (++b->messages > kJBIG2MostMessages && b->stop) std::longjmp(*b->stop, 1);
}

// Runs `work`, which calls into the library; false when the library was stopped for its
// messages. Between here and the stop there are only the library's frames, Feed's and
// `work`'s, none holding an object with a destructor, so leaving them by longjmp is sound;
// the library's state is then abandoned and its memory let go with FreeAll.
template <class Work>
bool Guarded(BudgetAllocator& b, Work&& work) {
  std::jmp_buf stop;
  b.stop = &stop;
  if (setjmp(stop) != 0) {
    b.stop = nullptr;
    return false;
  }
  work();
  b.stop = nullptr;
  return true;
}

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
  allocator.live.prev = allocator.live.next = &allocator.live;

  const bool finished = Guarded(allocator, [&] {
    Jbig2Ctx* globalCtx =
        jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, nullptr, CountMessage, &allocator);
    if (!globalCtx) return;
    if (globals) Feed(globalCtx, *globals);
    Jbig2GlobalCtx* global = jbig2_make_global_ctx(globalCtx);

    Jbig2Ctx* ctx =
        jbig2_ctx_new(&allocator.base, JBIG2_OPTIONS_EMBEDDED, global, CountMessage, &allocator);
    if (ctx) {
      Feed(ctx, *page);
      // Finishes a page whose end-of-page segment is missing, or whose last segment gives
      // no data length, from what has arrived.
      jbig2_complete_page(ctx);
      bool written = false;
      while (Jbig2Image* image = jbig2_page_out(ctx)) {
        const bool fits =
            static_cast<int64_t>(image->width) * image->height <= kJBIG2MaxPagePixels &&
            image->stride >= (static_cast<uint64_t>(image->width) + 7) / 8;
        if (!written && fits && image->data)
          WritePbm(image->width, image->height, image->stride, image->data, output);
        written = true;  // later pages are never read back
        jbig2_release_page(ctx, image);
      }
      jbig2_ctx_free(ctx);  // the page context goes before the segments it may refer to
    }
    jbig2_global_ctx_free(global);
  });
  if (!finished) FreeAll(allocator);
  return 0;
}

}  // namespace vx
