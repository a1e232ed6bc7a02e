#include "codec/image.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>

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

}  // namespace
}  // namespace fm
