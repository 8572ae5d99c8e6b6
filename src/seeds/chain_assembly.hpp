// Chain assembly: finished tuple lists are chained (joined where the X-drop
// score between tuples allows it), split into sub-chains and closed.
#pragma once

#include <cstdint>

#include "driver/parameters.hpp"
#include "postproc/feature.hpp"

namespace zelk {

// Processes the finished tuple lists of f (all of them when final_flag is 1).
void FlushTupleLists(const Parameters& gp, const std::uint8_t* query, int query_size,
                     const std::uint8_t* other, int other_size, int final_flag, feature& f);

}  // namespace zelk
