// The two fills of the substitution matrix and gp_max_abs_cost.
#include "align/substitution_matrix.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

int code(char letter) { return static_cast<int>(std::string(code_letter).find(letter)); }

int score(const Parameters& gp, char a, char b) {
  return gp.gp_substitution_matrix[code(a)][code(b)];
}

TEST(SubstitutionMatrix, DefaultCostsScoreEveryKindOfPair) {
  Parameters gp;
  initialise_substitution_matrix(gp);
  struct Case {
    char a, b;
    int score;
  };
  const Case kCases[] = {
      {'A', 'A', 5},  {'a', 'A', 5},  {'R', 'R', 5},  {'y', 'Y', 5},   // matches
      {'A', 'G', -3}, {'C', 'T', -3}, {'A', 'R', -3}, {'c', 'y', -3},  // transitions
      {'A', 'C', -4}, {'R', 'Y', -4}, {'g', 'T', -4},                  // transversions
      {'N', 'N', -4}, {'N', 'A', -4}, {'A', 'K', -4}, {'b', 'b', -4},  // other
      {'U', 'T', 5},  {'u', 'T', 5},  {'U', 'U', 5},  {'u', 'U', 5},
      {'U', 'C', -3}, {'C', 'u', -3}, {'U', 'N', -4}, {'A', 'u', -4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(1, c.a) + "/" + c.b);
    EXPECT_EQ(score(gp, c.a, c.b), c.score);
    EXPECT_EQ(score(gp, c.b, c.a), c.score);
  }
  EXPECT_EQ(gp.gp_max_abs_cost, 5);
}

TEST(SubstitutionMatrix, MaxAbsCostIsNeverLowered) {
  Parameters gp;
  gp.gp_costs = {1, -3, -2, -3};
  initialise_substitution_matrix(gp);
  EXPECT_EQ(gp.gp_max_abs_cost, 3);  // fresh: the largest cell of this matrix

  Parameters after_default;
  initialise_substitution_matrix(after_default);
  after_default.gp_costs = {1, -3, -2, -3};  // as -M 0 does after start-up
  initialise_substitution_matrix(after_default);
  EXPECT_EQ(after_default.gp_max_abs_cost, 5);
  EXPECT_EQ(score(after_default, 'A', 'A'), 1);
  EXPECT_EQ(score(after_default, 'N', 'A'), -3);
}

TEST(SubstitutionMatrix, SixteenValuesFillScoredCellsAndPenaliseTheOthers) {
  Parameters gp;
  initialise_substitution_matrix(gp);  // start-up: max 5
  // Within -5..5 except the 10 of T against G (v[14]).
  const int v[16] = {5,  -4, -3, -4,  //
                     -4, 4,  -4, -3,  //
                     -3, -4, 3,  -4,  //
                     -4, -2, 10, 2};
  initialise_substitution_matrix_values(gp, v);
  EXPECT_EQ(gp.gp_max_abs_cost, 10);
  // Not symmetric: T row against G column, G row against T column.
  EXPECT_EQ(score(gp, 'T', 'G'), 10);
  EXPECT_EQ(score(gp, 'G', 'T'), -4);
  EXPECT_EQ(score(gp, 'C', 'A'), -4);
  EXPECT_EQ(score(gp, 'A', 'C'), -4);
  EXPECT_EQ(score(gp, 'c', 'T'), -3);
  // Unscored cells before the 10 is met get -5, from the T row on -10.
  EXPECT_EQ(score(gp, 'A', 'N'), -5);
  EXPECT_EQ(score(gp, 'G', 'B'), -5);
  EXPECT_EQ(score(gp, 'T', 'N'), -10);
  EXPECT_EQ(score(gp, 'N', 'A'), -10);
  EXPECT_EQ(score(gp, 'n', 'n'), -10);
  EXPECT_EQ(score(gp, 'b', 'b'), -10);
  // R scores as A and Y as C, rows and columns, either case.
  const char scored[] = "ACGTRYacgtry";
  for (char col : std::string(scored)) {
    SCOPED_TRACE(col);
    EXPECT_EQ(score(gp, 'R', col), score(gp, 'A', col));
    EXPECT_EQ(score(gp, 'y', col), score(gp, 'C', col));
    EXPECT_EQ(score(gp, col, 'r'), score(gp, col, 'A'));
    EXPECT_EQ(score(gp, 'a', col), score(gp, 'A', col));
  }
  EXPECT_EQ(score(gp, 'R', 'R'), v[0]);
  EXPECT_EQ(score(gp, 'Y', 'R'), v[4]);
  // U and u take the row and column of T, unscored cells included.
  for (int j = 0; j < kNbCodes; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(gp.gp_substitution_matrix[7][j], gp.gp_substitution_matrix[3][j]);
    EXPECT_EQ(gp.gp_substitution_matrix[23][j], gp.gp_substitution_matrix[3][j]);
    EXPECT_EQ(gp.gp_substitution_matrix[j][7], gp.gp_substitution_matrix[j][3]);
    EXPECT_EQ(gp.gp_substitution_matrix[j][23], gp.gp_substitution_matrix[j][3]);
  }
  EXPECT_EQ(score(gp, 'A', 'U'), -4);
  EXPECT_EQ(score(gp, 'U', 'G'), 10);
}

}  // namespace
}  // namespace zelk
