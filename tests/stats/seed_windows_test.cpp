// The seed-hit windows: hand-worked waiting times and random walks, the
// default windows, and the limits of both computations.
#include "stats/seed_windows.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/fatal.hpp"
#include "core/parameters.hpp"
#include "driver/derive_parameters.hpp"

namespace zelk {
namespace {

TEST(SeedWindows, DefaultsGiveRho135Delta6Window142) {
  Parameters gp;
  DeriveParameters(gp);
  EXPECT_EQ(gp.gp_rho, 135);
  EXPECT_EQ(gp.gp_delta, 6);
  EXPECT_EQ(gp.gp_hit_window, 142);
}

TEST(SeedWindows, DerivedWindowsFollowTheRates) {
  struct Case {
    const char* name;
    int mutations, indels, alpha, bitweight;
    int rho, delta;  // delta -1: not worked out by hand, only bounded
  };
  const Case kCases[] = {
      // p = 1: the run of k = 9 matches is complete at the tenth value.
      {"no_mutations", 0, 8, 5, 18, 10, -1},
      // No indel: all of the walk stays on offset 0.
      {"no_indels", 25, 0, 5, 18, 135, 0},
      // k = 0: v(0) = p^0 = 1 at once.
      {"one_bit_seed", 25, 8, 5, 1, 1, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Parameters gp;
    gp.gp_mutations = c.mutations;
    gp.gp_indels = c.indels;
    gp.gp_alpha = c.alpha;
    gp.gp_seeds_bitweight[0] = c.bitweight;
    DeriveParameters(gp);
    EXPECT_EQ(gp.gp_rho, c.rho);
    if (c.delta >= 0) {
      EXPECT_EQ(gp.gp_delta, c.delta);
    }
    EXPECT_LE(gp.gp_delta, gp.gp_rho);
    EXPECT_EQ(gp.gp_hit_window, gp.gp_rho + 1 + gp.gp_delta);
  }
}

TEST(WaitingTimeDistrib, CountsValuesUntilTheTotalReachesTheTarget) {
  struct Case {
    const char* name;
    double p;
    int k;
    double alpha;
    int expected;
  };
  // Worked by hand with dyadic values, so every sum is exact.
  const Case kCases[] = {
      // v = 0, 0.5: the total equals the target 0.5, which ends the loop.
      {"stops_when_total_equals_target", 0.5, 1, 0.5, 2},
      // v = 0, 0.5, 0.25 (S = v(0) = 0), 0.125 (S = v(1) = 0.5): total 0.875.
      {"ring_pulls_value_k_plus_one_back", 0.5, 1, 0.2, 4},
      // c = 0.25; v = 0, 0, .25, .125, .125, .09375, .078125: total .671875.
      {"k2_seven_values", 0.5, 2, 0.4, 7},
      {"defaults", 0.75, 9, 0.05, 135},
      {"target_not_positive_no_loop", 0.75, 9, 1.0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(waiting_time_distrib_2(c.p, c.k, c.alpha), c.expected);
  }
  // A larger tolerance gives a shorter window.
  EXPECT_LT(waiting_time_distrib_2(0.75, 9, 0.5), 135);
}

TEST(WaitingTimeDistrib, UnreachableTargetGivesIntMaxInsteadOfLoopingForEver) {
  // 0.01^200 underflows to 0: every value is 0 and the total never moves.
  EXPECT_EQ(waiting_time_distrib_2(0.01, 200, 0.05), INT_MAX);
}

// (x/2 + (1 - x) z + (x/2) z^2)^a at x = 1/2 is (1 + z)^(2a) / 4^a: binomial
// coefficients over a power of two, exact in double.
TEST(RandomWalk, HalfRateGivesBinomialCoefficientsExactly) {
  for (int a : {0, 1, 2, 3, 5, 6, 7}) {
    SCOPED_TRACE(a);
    const std::vector<double> r = randomwalk_probability_of_pos3(0.5, a);
    ASSERT_EQ(r.size(), static_cast<std::size_t>(2 * a + 1));
    double binomial = 1.0;
    double scale = 1.0;
    for (int s = 0; s < a; ++s) scale *= 4.0;
    for (int i = 0; i <= 2 * a; ++i) {
      EXPECT_EQ(r[i], binomial / scale) << "entry " << i;
      binomial = binomial * (2 * a - i) / (i + 1);
    }
  }
}

TEST(RandomWalk, EdgeRates) {
  // x = 0: the walk never moves.
  EXPECT_EQ(randomwalk_probability_of_pos3(0.0, 3), (std::vector<double>{0, 0, 0, 1, 0, 0, 0}));
  // x = 1: every step moves, so only even offsets from the start are reached.
  EXPECT_EQ(randomwalk_probability_of_pos3(1.0, 2), (std::vector<double>{0.25, 0, 0.5, 0, 0.25}));
}

// A long walk (the rho of -m 70) stays cheap: only the entries that do not
// underflow are convolved. Its distribution is still whole and symmetric,
// with the variance x * a of a lazy walk.
TEST(RandomWalk, LongWalkKeepsItsMassAndSpread) {
  const int a = 200000;
  const double x = 0.08;
  const std::vector<double> r = randomwalk_probability_of_pos3(x, a);
  ASSERT_EQ(r.size(), 2u * a + 1);
  double total = 0.0, variance = 0.0;
  for (int i = 0; i <= 2 * a; ++i) {
    total += r[i];
    variance += r[i] * static_cast<double>(i - a) * (i - a);
  }
  EXPECT_NEAR(total, 1.0, 1e-9);
  EXPECT_NEAR(variance, x * a, 1e-6 * x * a);
  EXPECT_NEAR(r[a - 100], r[a + 100], 1e-12 * r[a]);
  EXPECT_EQ(r[0], 0.0);  // far tails underflow to exact zeros
}

TEST(RandomWalk, SizeBeyondIntRangeFailsAsTheUAllocation) {
  try {
    randomwalk_probability_of_pos3(0.08, INT_MAX);
    FAIL() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "* Allocation Error :\"u\", function \"randomwalk_probability_of_pos3()\"\n");
  }
}

TEST(ComputeDelta, SmallestSymmetricBandHoldingTheTarget) {
  struct Case {
    const char* name;
    double x;
    int rho;
    double alpha;
    int expected;
  };
  const Case kCases[] = {
      // r = .25 .5 .25: the centre alone holds exactly the target 0.5.
      {"centre_equals_target", 0.5, 1, 0.5, 0},
      {"centre_below_target", 0.5, 1, 0.4, 1},
      // r = .25 0 .5 0 .25: the first ring adds nothing.
      {"odd_offsets_empty", 1.0, 2, 0.3, 2},
      {"never_wider_than_rho", 0.5, 3, -0.5, 3},
      {"no_indels", 0.0, 135, 0.05, 0},
      {"defaults", 0.08, 135, 0.05, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compute_delta(c.x, c.rho, c.alpha), c.expected);
  }
}

}  // namespace
}  // namespace zelk
