// The 32 x 32 substitution matrix over nucleotide codes, row = query code.
#pragma once

#include "core/parameters.hpp"

namespace zelk {

// Fills the whole matrix from gp_costs and raises gp_max_abs_cost.
void initialise_substitution_matrix(Parameters& gp);

// Fills the matrix from 16 values in ACGT order (row A: AA AC AG AT, ...).
void initialise_substitution_matrix_values(Parameters& gp, const int values[16]);

}  // namespace zelk
