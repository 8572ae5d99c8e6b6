// The 32 x 32 substitution matrix over nucleotide codes, row = query code.
#pragma once

#include "core/nucleotide_code.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Fills the whole matrix from gp_costs and raises gp_max_abs_cost.
void initialise_substitution_matrix(Parameters& gp);

// Fills the matrix from 16 values in ACGT order (row A: AA AC AG AT, ...).
void initialise_substitution_matrix_values(Parameters& gp, const int values[16]);

// Whether a lowercase base scores as its uppercase form against every base of
// either case, so that kernels working on base codes may drop the case bit.
inline bool bases_scored_alike_in_both_cases(const SubstitutionMatrix& M) {
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < 4; ++b) {
      if (M[a + kLowercaseBit][b] != M[a][b] || M[a][b + kLowercaseBit] != M[a][b] ||
          M[a + kLowercaseBit][b + kLowercaseBit] != M[a][b]) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace zelk
