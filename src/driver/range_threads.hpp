// The threads of a split scan (seeds/split_scan_threads.hpp) as the driver
// gives them: the strand's helper features, the ranges started together on
// threads of their own, and the exchange with the other strand's scans
// running at the same time, if any.
#pragma once

#include <vector>

#include "core/feature.hpp"
#include "seeds/split_scan_threads.hpp"

namespace zelk {

ScanThreads range_threads(const std::vector<feature*>& helpers,
                          StrandExchange* exchange = nullptr);

}  // namespace zelk
