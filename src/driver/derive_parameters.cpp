#include "driver/derive_parameters.hpp"

#include "stats/seed_windows.hpp"

namespace zelk {

void DeriveParameters(Parameters& gp) {
  gp.gp_mutations_ratio = gp.gp_mutations * 0.01;
  gp.gp_alpha_ratio = gp.gp_alpha * 0.01;
  gp.gp_indels_ratio = gp.gp_indels * 0.01;
  gp.gp_rho = waiting_time_distrib_2(1.0 - gp.gp_mutations_ratio, gp.gp_seeds_bitweight[0] / 2,
                                     gp.gp_alpha_ratio);
  gp.gp_delta = compute_delta(gp.gp_indels_ratio, gp.gp_rho, gp.gp_alpha_ratio);
  gp.gp_hit_window = gp.gp_rho + 1 + gp.gp_delta;
}

}  // namespace zelk
