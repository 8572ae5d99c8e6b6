// The run header and run report on the standard error stream.
#pragma once

#include <cstdio>

#include "driver/parameters.hpp"
#include "driver/run_state.hpp"

namespace zelk {

void run_header(const Parameters& gp, const RunState& gv, std::FILE* err);
void run_report(const Parameters& gp, const RunState& gv, std::FILE* err);

}  // namespace zelk
