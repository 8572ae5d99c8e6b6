// Filling the 32 x 32 substitution matrix over nucleotide codes, either from
// the four costs (match, transversion, transition, other) or from sixteen
// ACGT values. Both fills walk the cells row by row and raise
// gp_max_abs_cost with every computed cell; U and u then take the row and
// column of T.
#include "align/substitution_matrix.hpp"

#include <cstdlib>

#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

constexpr int kCodeT = 3;
constexpr int kCodeU = 7;
constexpr int kCodeLowerU = 23;

// A C G T R Y in either case; every other code scores the "other" cost.
bool is_scored(int code) { return (code & 15) <= 5; }

// The copies that give U and u the scores of T. Row and column 3 are always
// filled before they are read, so rows/columns 7 and 23 end up equal to 3.
int copy_for_u(const Parameters& gp, int i, int j, int cell) {
  const auto& m = gp.gp_substitution_matrix;
  if (j == kCodeU) cell = m[i][kCodeT];
  if (i == kCodeU) cell = m[kCodeT][j];
  if (i == kCodeU && j == kCodeU) cell = m[kCodeT][kCodeT];
  if (j == kCodeLowerU) cell = m[i][kCodeT];
  if (i == kCodeLowerU) cell = m[kCodeT][j];
  if (i == kCodeLowerU && j == kCodeLowerU) cell = m[kCodeT][kCodeT];
  return cell;
}

void raise_max_abs_cost(Parameters& gp, int cell) {
  const int a = std::abs(cell);
  if (a > gp.gp_max_abs_cost) gp.gp_max_abs_cost = a;
}

}  // namespace

void initialise_substitution_matrix(Parameters& gp) {
  const int match = gp.gp_costs[0];
  const int transversion = gp.gp_costs[1];
  const int transition = gp.gp_costs[2];
  const int other = gp.gp_costs[3];
  for (int i = 0; i < kNbCodes; ++i) {
    for (int j = 0; j < kNbCodes; ++j) {
      int cell = other;
      if (is_scored(i) && is_scored(j)) {
        if (i % 16 == j % 16) {
          cell = match;
        } else if (i % 2 == j % 2) {  // both purines or both pyrimidines
          cell = transition;
        } else {
          cell = transversion;
        }
      }
      raise_max_abs_cost(gp, cell);
      gp.gp_substitution_matrix[i][j] = copy_for_u(gp, i, j, cell);
    }
  }
}

void initialise_substitution_matrix_values(Parameters& gp, const int values[16]) {
  for (int i = 0; i < kNbCodes; ++i) {
    for (int j = 0; j < kNbCodes; ++j) {
      // Unscored cells take minus the largest absolute score seen so far,
      // this matrix's earlier cells included.
      int cell = -gp.gp_max_abs_cost;
      if (is_scored(i) && is_scored(j)) cell = values[4 * (i % 4) + (j % 4)];
      raise_max_abs_cost(gp, cell);
      gp.gp_substitution_matrix[i][j] = copy_for_u(gp, i, j, cell);
    }
  }
}

}  // namespace zelk
