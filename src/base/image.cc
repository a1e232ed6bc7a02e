#include "base/image.h"

#include <sys/mman.h>

#include <cstdlib>

namespace fm {

void* AllocatePictureMemory(size_t bytes) {
  if (bytes < kHugePictureBytes) {
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
  }
  constexpr size_t kHugePage = size_t{2} << 20;
  if (bytes > SIZE_MAX - kHugePage) throw std::bad_alloc();
  const size_t whole = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* p = nullptr;
  if (posix_memalign(&p, kHugePage, whole) != 0) throw std::bad_alloc();
  // Advised before the memory is first touched; where huge pages are off, a no-op.
  madvise(p, whole, MADV_HUGEPAGE);
  return p;
}

void FreePictureMemory(void* memory) noexcept { std::free(memory); }

}  // namespace fm
