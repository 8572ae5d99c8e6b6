// The seed-hit windows rho and delta, from the mutation, indel and tolerance rates.
//
// rho is the length after which a run of k matches (enough to fire the first
// seed) has occurred with probability at least 1 - alpha; delta is the number
// of diagonals an alignment drifts by at most, with probability at least
// 1 - alpha, over rho positions of a lazy random walk of indels.
// DeriveParameters (driver/derive_parameters.cpp) turns them into gp_rho, gp_delta
// and gp_hit_window.
#pragma once

#include <vector>

namespace zelk {

// Waiting time for the first run of k consecutive matches, each position
// matching with probability p: the number of distribution values produced
// until their sum reaches 1 - alpha. When the sum can no longer grow below
// that target (p^k underflows or the increments vanish), returns INT_MAX.
int waiting_time_distrib_2(double p, int k, double alpha);

// Coefficients of (x/2 + (1 - x) z + (x/2) z^2)^a: entry i is the probability
// that a walk of a steps (-1 or +1 with probability x/2 each, 0 otherwise)
// ends at offset i - a. 2a + 1 entries. Sizes beyond the int range fail as
// the "u" allocation.
std::vector<double> randomwalk_probability_of_pos3(double x, int a);  // 2a + 1 entries

// Smallest half-width d <= rho whose band [rho - d, rho + d] of the walk of
// rho steps holds at least 1 - alpha of the probability.
int compute_delta(double x, int rho, double alpha);

}  // namespace zelk
