#include "codec/image.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace fm {
namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Big pictures given back are kept for the next one instead of being freed. The heap cannot
// serve an aligned request from a freed aligned block of the same size (it looks for room to
// align in), so every photo would otherwise take fresh memory; and fresh memory is what costs:
// the kernel zeroes it, and on a virtual machine the host may have to supply it first.
struct KeptBlock {
  void* memory;
  size_t bytes;
};
constexpr size_t kMaxKeptBlocks = 8;
constexpr size_t kMaxKeptBytes = size_t{96} << 20;

struct KeptBlocks {
  std::mutex mutex;
  KeptBlock blocks[kMaxKeptBlocks];
  size_t count = 0;
  size_t bytes = 0;
};

KeptBlocks& Kept() {
  static KeptBlocks* kept = new KeptBlocks;  // never destroyed: pictures may outlive statics
  return *kept;
}

size_t WholePages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// The smallest kept block that holds `whole` bytes without wasting much more than it holds:
// a canvas-sized block handed to a small picture would leave the next canvas without one.
void* TakeKept(size_t whole) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  size_t best = kept.count;
  const size_t most = std::max(2 * whole, whole + 2 * kHugePage);
  for (size_t i = 0; i < kept.count; ++i) {
    const size_t size = kept.blocks[i].bytes;
    if (size < whole || size > most) continue;
    if (best == kept.count || size < kept.blocks[best].bytes) best = i;
  }
  if (best == kept.count) return nullptr;
  void* memory = kept.blocks[best].memory;
  const size_t size = kept.blocks[best].bytes;
  kept.bytes -= size;
  kept.blocks[best] = kept.blocks[--kept.count];
  ASAN_UNPOISON_MEMORY_REGION(memory, size);
  // The picture gives back only the pages its own size spans: pages past those would be lost
  // to every later picture and never unmapped, a worker growing by them at each request.
  if (size > whole) munmap(static_cast<char*>(memory) + whole, size - whole);
  return memory;
}

bool Keep(void* memory, size_t whole) {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  if (kept.count == kMaxKeptBlocks || kept.bytes + whole > kMaxKeptBytes) return false;
  kept.blocks[kept.count++] = KeptBlock{memory, whole};
  kept.bytes += whole;
  // A kept block is still a freed picture: the address sanitizer reports any use of it.
  ASAN_POISON_MEMORY_REGION(memory, whole);
  return true;
}

// Whole 2 MB pages, aligned, mapped apart from the heap so that the heap holds only small things
// and stays compact; advised as huge pages before they are first touched (where huge pages are
// off, the advice is a no-op).
void* MapWholePages(size_t whole) {
  const size_t span = whole + kHugePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* const raw = static_cast<char*>(mapped);
  char* const start = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) &
                                              ~uintptr_t{kHugePage - 1});
  if (start > raw) munmap(raw, static_cast<size_t>(start - raw));
  if (raw + span > start + whole)
    munmap(start + whole, static_cast<size_t>(raw + span - start - whole));
  madvise(start, whole, MADV_HUGEPAGE);
  return start;
}

}  // namespace

void* AllocatePictureMemory(size_t bytes) {
  if (bytes < kHugePictureBytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t whole = WholePages(bytes);
  void* p = TakeKept(whole);
  if (p == nullptr) p = MapWholePages(whole);
  // The bytes past the picture's end are not the picture's: an overrun into them is reported.
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + bytes, whole - bytes);
  return p;
}

void ReleaseKeptPictureMemory(size_t keep_bytes) noexcept {
  KeptBlocks& kept = Kept();
  std::lock_guard<std::mutex> lock(kept.mutex);
  std::sort(kept.blocks, kept.blocks + kept.count,
            [](const KeptBlock& a, const KeptBlock& b) { return a.bytes > b.bytes; });
  size_t held = 0, count = 0;
  for (size_t i = 0; i < kept.count; ++i) {
    KeptBlock block = kept.blocks[i];
    if (held + block.bytes <= keep_bytes) {
      kept.blocks[count++] = block;
      held += block.bytes;
    } else {
      ASAN_UNPOISON_MEMORY_REGION(block.memory, block.bytes);
      munmap(block.memory, block.bytes);
    }
  }
  kept.count = count;
  kept.bytes = held;
}

void FreePictureMemory(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes < kHugePictureBytes) return std::free(memory);
  const size_t whole = WholePages(bytes);
  if (!Keep(memory, whole)) {
    ASAN_UNPOISON_MEMORY_REGION(memory, whole);
    munmap(memory, whole);
  }
}

}  // namespace fm
