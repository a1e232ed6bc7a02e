// The registry's layout of a name, for tests that draw in it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "render/layout.h"

namespace fm {

inline const LayoutTable& LayoutNamed(std::string_view name) {
  const LayoutTable* table = FindLayout(name);
  if (table == nullptr) throw std::invalid_argument("no layout " + std::string(name));
  return *table;
}

}  // namespace fm
