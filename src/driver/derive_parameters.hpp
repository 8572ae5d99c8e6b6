// The parameters that depend on others, computed once after the command
// line: the rate ratios and the seed-hit windows rho, delta and the hit
// window, which come from the seed-window statistics.
#pragma once

#include "core/parameters.hpp"

namespace zelk {

// Ratios, rho, delta and the hit window, in this order, after the command line.
void DeriveParameters(Parameters& gp);

}  // namespace zelk
