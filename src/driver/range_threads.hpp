// The threads of a split scan (seeds/split_scan_threads.hpp) as the driver
// gives them: the strand's helper features and the ranges started together
// on threads of their own.
#pragma once

#include <vector>

#include "core/feature.hpp"
#include "seeds/split_scan_threads.hpp"

namespace zelk {

ScanThreads range_threads(const std::vector<feature*>& helpers);

}  // namespace zelk
