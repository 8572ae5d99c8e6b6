// The threads of a split scan (seeds/split_scan_threads.hpp) as the driver
// gives them: the strand's helper features, the ranges started together on
// threads of their own, and the output-limit rule of the ordered replay.
#pragma once

#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "seeds/split_scan_threads.hpp"

namespace zelk {

ScanThreads range_threads(const Parameters& gp, const std::vector<feature*>& helpers);

}  // namespace zelk
