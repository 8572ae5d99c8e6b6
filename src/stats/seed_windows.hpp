// The seed-hit windows rho and delta, from the mutation, indel and tolerance rates.
#pragma once

#include <vector>

namespace zelk {

int waiting_time_distrib_2(double p, int k, double alpha);
std::vector<double> randomwalk_probability_of_pos3(double x, int a);  // 2a + 1 entries
int compute_delta(double x, int rho, double alpha);

}  // namespace zelk
