// The traced alignment of a piece is the best real alignment of the piece:
// its columns rescored with the matrix and the gap costs give the score that
// the X-drop routine computes for the same piece.
#include "align/traced_alignment.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "align/xdrop.hpp"
#include "postproc/feature.hpp"
#include "traced_fixture.hpp"

namespace zelk::test {
namespace {

// Rescores the operations of a trace: aligned columns with the matrix, the
// first gap column of a run with the opening cost, the others with the
// extension cost.
int rescore(const Parameters& gp, const PieceTrace& t, const std::vector<std::uint8_t>& s1,
            const std::vector<std::uint8_t>& s2) {
  int score = 0;
  int u = t.start1;
  int w = t.start2;
  bool in_gap = false;
  for (int k = 0; k < t.count; ++k) {
    const int op = t.ops[k];
    if (op == kOpAlignedFromH || op == kOpAlignedFromG) {
      score += gp.gp_substitution_matrix[s1[u++]][s2[w++]];
      in_gap = false;
      continue;
    }
    score += in_gap ? gp.gp_gap_extend : gp.gp_gap_open;
    in_gap = true;
    if (op == kOpGap1Open || op == kOpGap1Extend) {
      ++u;
    } else {
      ++w;
    }
  }
  return score;
}

// With a gap opening cheaper than an extension (-2, -4) the start cell must
// not lend the first aligned pair a gap state worth open - extend = +2: the
// piece A against CG is best aligned as "-A" over "CG" (-2 - 3 = -5), not
// "A-" over "CG" (-4 - 2 = -6). With the default costs the start cell's
// gap state (-12) never wins: ACGTTA against ACGTA opens its gap at the first
// T (traced from the end, the second T is the last aligned pair before it).
TEST(TracedPiece, BestRealAlignmentEvenWhenOpeningIsCheaperThanExtension) {
  struct Case {
    const char* name;
    int open, extend;
    const char *s1, *s2;
    std::vector<int> ops;
  };
  const Case kCases[] = {
      {"cheap opening", -2, -4, "A", "CG", {kOpGap2Open, kOpAlignedFromG}},
      {"default costs", -16, -4, "ACGTTA", "ACGTA", {1, 1, 1, kOpGap1Open, kOpAlignedFromG, 1}},
  };
  std::unique_ptr<feature> f{InitFeature()};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Parameters gp = scoring(c.open, c.extend, 2);
    const std::vector<std::uint8_t> s1 = encode(c.s1), s2 = encode(c.s2);
    const int l1 = static_cast<int>(s1.size()), l2 = static_cast<int>(s2.size());
    const int expected =
        alignment_SG_score_Border(gp, s1.data(), 0, l1, s2.data(), 0, l2, 1000, *f);
    const PieceTrace t =
        trace_piece(gp, PieceKind::kBetween, s1.data(), 0, l1, s2.data(), 0, l2, "test", "test()");
    EXPECT_EQ(t.warning, 0);
    EXPECT_EQ(std::vector<int>(t.ops, t.ops + t.count), c.ops);
    EXPECT_EQ(rescore(gp, t, s1, s2), expected);
  }
}

}  // namespace
}  // namespace zelk::test
