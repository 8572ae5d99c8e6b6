// Grouping: MAs that lie near each other on neighbouring diagonals are
// linked and merged over growing windows, before the filter.
#pragma once

#include "driver/parameters.hpp"
#include "postproc/feature.hpp"

namespace zelk {

// Called only when the strand's MA list is not empty.
void group_alignments(const Parameters& gp, feature& f);

}  // namespace zelk
