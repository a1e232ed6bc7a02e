#include "base/process_memory.h"
#include "driver/request_driver.h"

int main() {
  fm::SetUpProcessMemory();
  fm::Main();
  return 0;
}
