#include "base/process_memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace fm {
namespace {

// The heap a run's small things take (texts, glyphs, the catalog's rows, the codecs' own buffers:
// about a megabyte), made ready in one call. On a virtual machine a page fault costs some ten
// microseconds, twenty times what the kernel takes to supply the same page when asked for a range
// at once. Where the kernel does not know the request, the pages come by fault as before.
void PrepareHeap() {
  constexpr size_t kBytes = size_t{1} << 20;
  void* block = std::malloc(kBytes);
  if (block == nullptr) return;
  const uintptr_t page = 4096;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + kBytes) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  // Given back at once, it joins the top of the heap, where the next allocations are cut from.
  std::free(block);
}

}  // namespace

void SetUpProcessMemory() {
  // A run makes and frees many buffers of some hundred kilobytes (picture files, the codecs' rows,
  // small pictures). Served from the heap and kept there, the memory of one is reused by the
  // next, where fresh mappings for each would cost a page fault per page touched. The heap is
  // given back when the process ends, moments later. Big pictures have memory of their own
  // (base/image.h).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  PrepareHeap();
}

}  // namespace fm
