#include <malloc.h>

#include "driver/request_driver.h"

int main() {
  // A run decodes one picture after another, each freed once drawn. Served from the heap and
  // kept there, the memory of one is reused by the next, where fresh mappings for each would
  // cost a page fault per page touched. The heap is given back when the process ends, moments
  // later; the peak stays that of the largest pictures held at once.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  fm::Main();
  return 0;
}
