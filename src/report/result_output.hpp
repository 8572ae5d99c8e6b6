// The result output in the six modes (-d 0 to 5).
#pragma once

#include <cstdio>

#include "driver/parameters.hpp"
#include "driver/run_state.hpp"

namespace zelk {

// Writes the mode's header and at most gp_output_limit MAs from `first`.
void result_output(const Parameters& gp, const RunState& gv, std::FILE* out, const MA* first);

}  // namespace zelk
