#pragma once
// The file commands' failures are the host's one `Problem` and `Result`, from the bridge.

#include "bridge/problem.h"

namespace file::save {
using bridge::io_problem;
using bridge::Problem;
using bridge::Result;
using bridge::to_json;
}  // namespace file::save
