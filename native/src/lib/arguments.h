#pragma once
// Moved to the bridge; this name stays so that code written against it keeps building.

#include "bridge/arguments.h"

namespace lib {
using namespace ::bridge;
}  // namespace lib
