// The run header (input files, composition, parameters, matrix) and the run
// report (statistical parameters, the counters and processor times of every
// stage for both strands, the elapsed time), written for a person on the
// stream given (the standard error stream in a run).
#pragma once

#include <cstdio>

#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// Reads the file names and chunk tables, gv_base_frequencies (GC), the seed
// patterns, the costs, the matrix as corrected, gaps, x-drop and the rates.
void run_header(const Parameters& gp, const RunState& gv, std::FILE* err);

// Reads lambda, K, rho, delta, the counters and timers of gv_features (a
// null feature reads as all zeros) and gv_time, the elapsed seconds. The
// second pair's block appears only with -S 0.
void run_report(const Parameters& gp, const RunState& gv, std::FILE* err);

}  // namespace zelk
