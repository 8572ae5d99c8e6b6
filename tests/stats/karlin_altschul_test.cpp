// Karlin-Altschul statistics: composition tables, the matrix correction,
// lambda and K against closed forms and published values, the score
// threshold and its rounding, and the exact error messages.
#include "stats/karlin_altschul.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "core/fatal.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

// The ACGT cells of both cases (codes 0..3 and 16..19) and the U/u copies of
// T (codes 7 and 23): match on the same base, transition within purines
// (A, G) or pyrimidines (C, T), transversion otherwise.
Parameters with_costs(int match, int transversion, int transition) {
  Parameters gp;
  for (int row : {0, 1, 2, 3, 7, 16, 17, 18, 19, 23}) {
    for (int col : {0, 1, 2, 3, 7, 16, 17, 18, 19, 23}) {
      const int i = row == 7 || row == 23 ? 3 : row % 16;
      const int j = col == 7 || col == 23 ? 3 : col % 16;
      gp.gp_substitution_matrix[row][col] =
          i == j ? match : (i % 2 == j % 2 ? transition : transversion);
    }
  }
  return gp;
}

PairProbabilities uniform_pairs() {
  PairProbabilities p{};
  for (auto& row : p) row.fill(0.0625);
  return p;
}

PairProbabilities pairs_of(const std::array<double, 4>& f1, const std::array<double, 4>& f2) {
  return computePairProbabilities(BaseFrequencies{f1, f2});
}

template <class Call>
void expect_fatal(Call&& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, message);
  }
}

const std::string kLambdaMessage =
    "* Error : \"Lambda value cannot be computed\\n\" \" Most common reason is a strong AT/GC "
    "sequence bias ...\\n\" \" Please fix it with the -L option, or change the scoring system "
    "with the -C parameter\\n\" \" Example : -C 5,-4\\n\" \n";

TEST(CompositionTables, BaseFrequenciesRepairAnEmptyFileInTheCallersCounts) {
  int counts[8] = {0, 0, 0, 0, 2, 6, 0, 8};
  const BaseFrequencies f = computeBaseFrequencies(counts);
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(counts[b], 1);
    EXPECT_EQ(f[0][b], 0.25);
  }
  EXPECT_EQ(f[1][0], 0.125);
  EXPECT_EQ(f[1][1], 0.375);
  EXPECT_EQ(f[1][2], 0.0);
  EXPECT_EQ(f[1][3], 0.5);
  EXPECT_EQ(counts[5], 6);
}

TEST(CompositionTables, PairsAreIndexedFirstFileThenSecondFile) {
  const PairProbabilities p = pairs_of({0.5, 0.5, 0, 0}, {0.25, 0.75, 0, 0});
  EXPECT_EQ(p[0][1], 0.375);
  EXPECT_EQ(p[1][0], 0.125);
  EXPECT_EQ(p[2][0], 0.0);
}

TEST(CompositionTables, WordProbabilitiesAreProductsOverBothTotals) {
  int counts[128] = {};
  counts[0] = 1;  // first file: word 0 once, word 5 three times (N1 = 4)
  counts[5] = 3;
  counts[64 + 2] = 2;  // second file: word 2 twice, word 63 six times (N2 = 8)
  counts[64 + 63] = 6;
  const DirectTable<double> w = computeWordMutationProbabilities(counts);
  ASSERT_EQ(w.rows(), 64);
  ASSERT_EQ(w.cols(), 64);
  EXPECT_EQ(w[5][63], 18.0 / 32);
  EXPECT_EQ(w[0][2], 2.0 / 32);
  EXPECT_EQ(w[2][0], 0.0);
  EXPECT_EQ(w[63][5], 0.0);

  // Counts too large for an int product still multiply correctly.
  int big[128] = {};
  big[1] = 65536;
  big[64 + 1] = 65536;
  EXPECT_EQ(computeWordMutationProbabilities(big)[1][1], 1.0);

  // A file without trinucleotides: nothing guards the division.
  int none[128] = {};
  none[64] = 4;
  EXPECT_TRUE(std::isnan(computeWordMutationProbabilities(none)[0][0]));
}

TEST(CorrectMatrixForBias, UniformCompositionKeepsTheDefaultCosts) {
  Parameters gp = with_costs(5, -4, -3);
  const Parameters before = gp;
  EXPECT_EQ(correctMatrixForBias(gp.gp_substitution_matrix, uniform_pairs()), 0);
  EXPECT_EQ(gp.gp_substitution_matrix, before.gp_substitution_matrix);
}

TEST(CorrectMatrixForBias, AllAdenineRescalesEveryBlockAndItsUCopies) {
  // P = 1 for A/A, 0 elsewhere. Worked out:
  //   A/A: |ln 1.01 / ln 1/16| = 0.00359; 5 x 0.00359 + 0.5 -> 0
  //   other matches: |ln 0.01 / ln 1/16| = 1.66096; 5 x 1.66096 + 0.5 = 8.80 -> 8
  //   mismatches: |ln 1/16 / ln 0.01| = 0.60206;
  //     -4 x 0.60206 - 0.5 = -2.91 -> -2 and -3 x 0.60206 - 0.5 = -2.31 -> -2
  //     (truncated towards zero, not rounded down)
  Parameters gp = with_costs(5, -4, -3);
  gp.gp_substitution_matrix[4][4] = 5;   // R/R: not an ACGT cell
  gp.gp_substitution_matrix[6][0] = -4;  // N/A
  EXPECT_EQ(correctMatrixForBias(gp.gp_substitution_matrix, pairs_of({1, 0, 0, 0}, {1, 0, 0, 0})),
            1);
  const auto& m = gp.gp_substitution_matrix;
  struct Cell {
    int row, col, value;
  };
  const Cell kCells[] = {
      {0, 0, 0},  {1, 1, 8},   {2, 2, 8},    {3, 3, 8},  {0, 1, -2},  {0, 2, -2},   {1, 3, -2},
      {3, 0, -2}, {16, 16, 0}, {0, 16, 0},   {16, 0, 0}, {17, 17, 8}, {19, 18, -2}, {7, 3, 8},
      {3, 7, 8},  {7, 7, 8},   {7, 0, -2},   {0, 7, -2}, {23, 19, 8}, {19, 23, 8},  {23, 23, 8},
      {7, 23, 8}, {23, 7, 8},  {23, 16, -2}, {4, 4, 5},  {6, 0, -4},
  };
  for (const Cell& c : kCells) {
    EXPECT_EQ(m[c.row][c.col], c.value) << "cell " << c.row << "," << c.col;
  }
}

TEST(ComputeLambda, MatchesClosedFormsAndKnownValues) {
  struct Case {
    const char* name;
    Parameters gp;
    PairProbabilities p;
    double expected, tolerance;
  };
  const Case kCases[] = {
      // f(1) is about 37: bracket [0, 1].
      {"default_uniform", with_costs(5, -4, -3), uniform_pairs(), 0.17758, 5e-6},
      // e^l / 4 + 3 e^-l / 4 = 1: l = ln 3, bracket [1, 2].
      {"plus_minus_one", with_costs(1, -1, -1), uniform_pairs(), std::log(3.0), 2e-9},
      // e^l / 16 + 15 e^-l / 16 = 1: l = ln 15, bracket doubled to [2, 4].
      {"plus_minus_one_rare_match", with_costs(1, -1, -1),
       pairs_of({1, 0, 0, 0}, {0.0625, 0.9375, 0, 0}), std::log(15.0), 2e-9},
      // Published ungapped value for +1/-3 at uniform composition.
      {"one_minus_three", with_costs(1, -3, -3), uniform_pairs(), 1.374, 5e-4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(computeLambda(c.gp, c.p), c.expected, c.tolerance);
  }
}

TEST(ComputeLambda, RefusesScoringSystemsWithoutARoot) {
  struct Case {
    const char* name;
    Parameters gp;
    PairProbabilities p;
  };
  const Case kCases[] = {
      {"positive_expected_score", with_costs(1, 1, 1), uniform_pairs()},
      // 4 x 3 - 12 x 1 = 0: zero is not negative either.
      {"zero_expected_score", with_costs(3, -1, -1), uniform_pairs()},
      // No positive score at all: f < 1 for every x > 0.
      {"all_scores_negative", with_costs(-1, -2, -2), uniform_pairs()},
      // The only positive scores are for pairs that never occur.
      {"positive_score_never_occurs", with_costs(5, -4, -3),
       pairs_of({0.5, 0, 0.5, 0}, {0, 0.5, 0, 0.5})},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    expect_fatal([&] { computeLambda(c.gp, c.p); }, kLambdaMessage);
  }
}

TEST(ComputeK, MatchesKnownValues) {
  {
    // +1/-3 at uniform composition: published ungapped K 0.711.
    const Parameters gp = with_costs(1, -3, -3);
    const double lambda = computeLambda(gp, uniform_pairs());
    EXPECT_NEAR(computeK(gp, uniform_pairs(), lambda), 0.711, 1e-3);
  }
  {
    // Default costs: the 19-term series, worked out independently, gives
    // 0.162138; it has not converged yet (the full series tends to 0.150).
    const Parameters gp = with_costs(5, -4, -3);
    const double lambda = computeLambda(gp, uniform_pairs());
    EXPECT_NEAR(computeK(gp, uniform_pairs(), lambda), 0.162138, 2e-6);
  }
  {
    // +1/-1: the full series gives (q - p)^2 / q = 1/3; 19 terms 0.33638.
    const Parameters gp = with_costs(1, -1, -1);
    EXPECT_NEAR(computeK(gp, uniform_pairs(), std::log(3.0)), 0.336376, 2e-6);
  }
}

TEST(ComputeK, ScoreRangeLimit) {
  // (smax - smin + 1) x 20 + 1 entries: a range of 209715 gives 4194301,
  // within the limit; 209716 gives 4194321, beyond it.
  Parameters gp = with_costs(200000, -9714, -9714);
  EXPECT_NO_THROW(computeK(gp, uniform_pairs(), 0.001));
  gp = with_costs(200000, -9715, -9715);
  expect_fatal([&] { computeK(gp, uniform_pairs(), 0.001); },
               "* Error : \"compute K is not possible, because the scores given (-C parameter) "
               "are too large\\n\" \n");
  // Scores at the ends of the int range must not wrap the range to a small one.
  gp = with_costs(INT_MAX, INT_MIN, INT_MIN);
  expect_fatal([&] { computeK(gp, uniform_pairs(), 0.001); },
               "* Error : \"compute K is not possible, because the scores given (-C parameter) "
               "are too large\\n\" \n");
}

TEST(ComputeK, ExponentLimit) {
  // With a negative lambda, exp(lambda s) for s = -80 is e^80.
  expect_fatal([&] { computeK(with_costs(5, -4, -3), uniform_pairs(), -1.0); },
               "* Error : \"compute K,  exponent is too large\\n\" \n");
}

TEST(ComputeMinimalScore, RoundsDownAndMapsWhatFitsNoIntToIntMin) {
  struct Case {
    const char* name;
    double K, lambda;
    long m, n;
    double E;
    int expected;
  };
  const double e = std::exp(1.0);
  const Case kCases[] = {
      // ln(e^17) = 17 exactly: a score must then be at least 18.
      {"exact_threshold", std::exp(17.0), 1.0, 1, 1, 1.0, 17},
      // -ln 2 = -0.69 is rounded down, not towards zero.
      {"negative_rounds_down", 1.0, 1.0, 1, 1, 2.0, -1},
      // ln(16e18) = 44.22: the product of the lengths is taken in double.
      {"lengths_beyond_long_product", 1.0, 1.0, 4000000000L, 4000000000L, 1.0, 44},
      // 2^31 x (1 - 2^-53) = 2147483647.99...: rounded down it fits.
      {"just_below_int_range", std::nextafter(e, 0.0), std::ldexp(1.0, -31), 1, 1, 1.0, INT_MAX},
      {"int_range_reached", e, std::ldexp(1.0, -31), 1, 1, 1.0, INT_MIN},
      {"tiny_evalue_tiny_lambda", 0.1, 1e-9, 1000, 1000, 1e-100, INT_MIN},
      {"huge_evalue_tiny_lambda", 0.1, 1e-9, 1000, 1000, 1e10, INT_MIN},
      {"beyond_2_pow_52", 1.0, 1e-14, 1, 1, 1e-100, INT_MIN},
      {"zero_k_minus_infinity", 0.0, 1.0, 10, 10, 1.0, INT_MIN},
      {"nan", -1.0, 1.0, 10, 10, 1.0, INT_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(computeMinimalScore(c.K, c.lambda, c.m, c.n, c.E), c.expected);
  }
}

TEST(ScoreStatistics, BitScoreAndEvalue) {
  // (10 ln 2 - ln 0.5) / ln 2 = 11.
  EXPECT_NEAR(computeBitScore(0.5, std::log(2.0), 10), 11.0, 1e-12);
  // (10 x 0.5 - ln 0.25) / ln 2 = (5 + 1.3862944) / 0.6931472 = 9.2134752.
  EXPECT_NEAR(computeBitScore(0.25, 0.5, 10), 9.2134752, 1e-6);
  // 0.5 x 2^-3 x 8 x 4 = 2.
  EXPECT_NEAR(computeEvalue(0.5, std::log(2.0), 8, 4, 3), 2.0, 1e-12);
  // The lengths multiply in double: 0.5 x 4e9 x 4e9 = 8e18.
  EXPECT_EQ(computeEvalue(0.5, 0.0, 4000000000L, 4000000000L, 7), 8e18);
}

TEST(StatisticsRun, LambdaErrorEndsTheRunUnlessLambdaAndKAreGiven) {
  // Sixteen positive values: the matrix is kept as given, and its expected
  // score is positive.
  const std::string all_ones = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
  const std::string fasta = test::data_path("driver_two_chunks.fa");
  const test::RunResult failed = test::run_zelk({"-C", all_ones, fasta});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, kLambdaMessage);
  EXPECT_EQ(failed.out, "");
  const test::RunResult given =
      test::run_zelk({"-C", all_ones, "-L", "0.2,0.05", "-d", "0", fasta});
  EXPECT_EQ(given.status, 0);
}

}  // namespace
}  // namespace zelk
