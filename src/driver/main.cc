#include "driver/request_driver.h"

int main() {
  fm::Main();
  return 0;
}
