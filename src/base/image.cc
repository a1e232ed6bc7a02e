#include "base/image.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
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
  kept.bytes -= kept.blocks[best].bytes;
  kept.blocks[best] = kept.blocks[--kept.count];
  ASAN_UNPOISON_MEMORY_REGION(memory, whole);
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

}  // namespace

void* AllocatePictureMemory(size_t bytes) {
  if (bytes < kHugePictureBytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t whole = WholePages(bytes);
  if (void* p = TakeKept(whole)) return p;
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, whole) != 0) throw std::bad_alloc();
  // Advised before the memory is first touched; where huge pages are off, a no-op.
  madvise(p, whole, MADV_HUGEPAGE);
  return p;
}

void FreePictureMemory(void* memory, size_t bytes) noexcept {
  if (memory == nullptr) return;
  if (bytes >= kHugePictureBytes && Keep(memory, WholePages(bytes))) return;
  std::free(memory);
}

}  // namespace fm
