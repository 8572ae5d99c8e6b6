/*
 * Completes the parameters in two passes: first the ratios and seed windows, which need no
 * sequence, then the matrix correction, lambda and K, which rest on the pair probabilities.
 */
#include "driver/derive_parameters.hpp"

#include "core/fatal.hpp"
#include "input/reverse_complement.hpp"
#include "stats/karlin_altschul.hpp"
#include "stats/seed_windows.hpp"

namespace zelk {

void DeriveParameters(Parameters& gp) {
  ApplyLowercaseMasking(gp);
  gp.gp_mutations_ratio = gp.gp_mutations * 0.01;
  gp.gp_alpha_ratio = gp.gp_alpha * 0.01;
  gp.gp_indels_ratio = gp.gp_indels * 0.01;
  // Only the first seed's weight counts here, and the integer division rounds an odd weight down:
  // 23 gives 11.
  gp.gp_rho = waiting_time_distrib_2(1.0 - gp.gp_mutations_ratio, gp.gp_seeds_bitweight[0] / 2,
                                     gp.gp_alpha_ratio);
  gp.gp_delta = compute_delta(gp.gp_indels_ratio, gp.gp_rho, gp.gp_alpha_ratio);
  gp.gp_hit_window = gp.gp_rho + 1 + gp.gp_delta;
}

void apply_sequence_statistics(Parameters& gp, const PairProbabilities& pair_probabilities,
                               std::FILE* log) {
  if (gp.gp_matrix_given == 0 &&
      correctMatrixForBias(gp.gp_substitution_matrix, pair_probabilities) != 0) {
    print_warning(log, "substitution matrix was modified due to sequences composition bias");
  }
  // A value of zero or more in either one skips both estimates. K comes second because it takes
  // the lambda just stored.
  if (gp.gp_lambda < 0 && gp.gp_k < 0) {
    gp.gp_lambda = computeLambda(gp, pair_probabilities);
    gp.gp_k = computeK(gp, pair_probabilities, gp.gp_lambda);
  }
}

}  // namespace zelk
