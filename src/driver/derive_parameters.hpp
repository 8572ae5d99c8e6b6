// The two writers of the parameter record after the command line, in the
// order of the run. DeriveParameters adds the values that depend on others
// (the masked codes of -l, the rate ratios, the seed-hit windows rho and
// delta); apply_sequence_statistics adds the values learned from the
// sequences, right after they are read. From the first query chunk on, the
// record is read through a const reference only.
#pragma once

#include <cstdio>

#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// After the command line: the lowercase masking of -l (code_masked), then
// the ratios, rho, delta and the hit window, in this order.
void DeriveParameters(Parameters& gp);

// After reading the sequences, from their pair probabilities: the
// composition correction of the substitution matrix (unless the matrix was
// given; a warning on `log` when it changes), then lambda and K (unless -L
// gave them).
void apply_sequence_statistics(Parameters& gp, const PairProbabilities& pair_probabilities,
                               std::FILE* log);

}  // namespace zelk
