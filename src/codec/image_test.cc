#include "codec/image.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <fstream>

namespace fm {
namespace {

// Sizes of their own, so that blocks other tests gave back cannot serve these requests.
TEST(PictureMemory, BigBlocksGivenBackServeTheNextBigPicture) {
  constexpr size_t kMiB = size_t{1} << 20;
  void* block = AllocatePictureMemory(40 * kMiB - 64);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2 * kMiB), 0u);
  static_cast<char*>(block)[40 * kMiB - 65] = 1;
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(block) + 40 * kMiB - 64));  // overrun
#endif
  FreePictureMemory(block, 40 * kMiB - 64);
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(__asan_address_is_poisoned(block));  // a kept block is still freed memory
#endif
  // A smaller picture that fits takes it back; one far smaller does not tie it up.
  void* again = AllocatePictureMemory(39 * kMiB);
  EXPECT_EQ(again, block);
  FreePictureMemory(again, 39 * kMiB);
  void* small = AllocatePictureMemory(12 * kMiB);
  EXPECT_NE(small, block);
  void* big = AllocatePictureMemory(40 * kMiB);
  EXPECT_EQ(big, block);
  static_cast<char*>(big)[0] = 2;  // usable again, also for the address sanitizer
  FreePictureMemory(small, 12 * kMiB);
  FreePictureMemory(big, 40 * kMiB);
  // Small pictures come from the heap and go back to it.
  void* tiny = AllocatePictureMemory(100);
  ASSERT_NE(tiny, nullptr);
  FreePictureMemory(tiny, 100);
}

TEST(PictureMemory, ReleasingKeepsTheLargestBlocksWithinTheLimit) {
  constexpr size_t kMiB = size_t{1} << 20;
  ReleaseKeptPictureMemory(0);
  void* large = AllocatePictureMemory(30 * kMiB);
  void* middle = AllocatePictureMemory(18 * kMiB);
  void* small = AllocatePictureMemory(6 * kMiB);
  FreePictureMemory(small, 6 * kMiB);
  FreePictureMemory(large, 30 * kMiB);
  FreePictureMemory(middle, 18 * kMiB);
  ReleaseKeptPictureMemory(40 * kMiB);  // the 30 MiB block and the 6 MiB one fit; 18 more do not
  void* again_large = AllocatePictureMemory(30 * kMiB);
  void* again_small = AllocatePictureMemory(6 * kMiB);
  void* again_middle = AllocatePictureMemory(18 * kMiB);
  EXPECT_EQ(again_large, large);
  EXPECT_EQ(again_small, small);
  // Fresh memory (it may land at the released address, so only its use is checked).
  static_cast<char*>(again_middle)[18 * kMiB - 1] = 1;
  FreePictureMemory(again_large, 30 * kMiB);
  FreePictureMemory(again_small, 6 * kMiB);
  FreePictureMemory(again_middle, 18 * kMiB);
  ReleaseKeptPictureMemory(0);
  void* fresh = AllocatePictureMemory(30 * kMiB);
  static_cast<char*>(fresh)[0] = 1;
  FreePictureMemory(fresh, 30 * kMiB);
}


// The process's mapped memory, in pages.
size_t MappedPages() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages;
}

// A kept block handed to a smaller picture comes back the picture's size: the pages past it must
// not stay mapped with no one to use or unmap them, as a worker's turned photos once made them.
TEST(PictureMemory, ABlockTakenForASmallerPictureLeavesNothingMappedBehind) {
  constexpr size_t kMiB = size_t{1} << 20;
  ReleaseKeptPictureMemory(0);
  const size_t before = MappedPages();
  for (int round = 0; round < 20; ++round) {
    void* large = AllocatePictureMemory(11 * kMiB);
    static_cast<char*>(large)[11 * kMiB - 1] = 1;
    FreePictureMemory(large, 11 * kMiB);
    void* smaller = AllocatePictureMemory(7 * kMiB);  // takes the 12 MiB block
    static_cast<char*>(smaller)[7 * kMiB - 1] = 1;
    FreePictureMemory(smaller, 7 * kMiB);
    ReleaseKeptPictureMemory(0);
  }
  const size_t page = 4096;
  EXPECT_LT(static_cast<int64_t>(MappedPages() * page) - static_cast<int64_t>(before * page),
            static_cast<int64_t>(4 * kMiB));
}

}  // namespace
}  // namespace fm
