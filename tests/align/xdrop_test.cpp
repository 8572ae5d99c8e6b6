#include "align/xdrop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "align/quick_lanes.hpp"
#include "align/substitution_matrix.hpp"
#include "core/nucleotide_code.hpp"
#include "support/full_matrix_dp.hpp"
#include "support/shared_feature.hpp"
#include "support/xdrop_reference.hpp"

namespace zelk {
namespace {

using test::encode;

class Xdrop : public test::SharedFeatureTest {
 protected:
  void SetUp() override {
    test::set_simple_scores(gp_);
    gp_.gp_delta = 3;
  }

  // Score between two tuples over whole strings.
  int between(const std::string& a, const std::string& b, int X) {
    const auto s1 = encode(a);
    const auto s2 = encode(b);
    return alignment_SG_score_Border(gp_, s1.data(), 0, static_cast<int>(s1.size()), s2.data(), 0,
                                     static_cast<int>(s2.size()), X, band());
  }

  Parameters gp_;
};

struct Ends {
  int best = 0;
  int end1 = -7;
  int end2 = -9;
};

TEST_F(Xdrop, BetweenTuplesHandValues) {
  struct Case {
    const char* name;
    std::string a, b;
    int delta;
    int X;
    int score;
  };
  const Case kCases[] = {
      {"both_empty", "", "", 3, 20, 0},
      {"only_s2_letters_pure_gap_despite_x", "", "ACGTA", 3, 20, -32},
      {"only_s1_letters", "ACG", "", 3, 1, -24},
      {"one_letter_each", "A", "A", 3, 25, 5},
      {"identical_5", "ACGTA", "ACGTA", 3, 25, 25},
      {"identical_12", "ACGTTGCAACGT", "ACGTTGCAACGT", 3, 25, 60},
      {"one_transition", "ACGTACGT", "ACGTGCGT", 3, 25, 32},
      // One extra letter on s2: 3 matches, a gap of 1 (-16), 2 matches.
      {"one_insertion", "ACGTT", "ACGGTT", 3, 40, 9},
      // All mismatches, X 5, band -1..1: step 1 kills diagonals 1 and -1,
      // only diagonal 0 is left: -X.
      {"x_stop_returns_minus_x", "AAAA", "CCCC", 0, 5, -5},
      // With delta 3 the edge diagonals lie beyond the ends from step 1 on,
      // so nothing dies: the full mismatch path, 4 x -4.
      {"edges_beyond_ends_never_die", "AAAA", "CCCC", 3, 5, -16},
      {"all_mismatches_large_x", "AAAA", "CCCC", 0, 1000, -16},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gp_.gp_delta = c.delta;
    EXPECT_EQ(between(c.a, c.b, c.X), c.score);
  }
}

TEST_F(Xdrop, ExtensionsOverIdenticalStretchEndAfterAllLetters) {
  for (int n : {1, 5, 12}) {
    SCOPED_TRACE(n);
    std::string text;
    for (int k = 0; k < n; ++k) text += "ACGT"[(k * 7 + k / 3) % 4];
    // Letters before and after the stretch that only mismatch.
    const auto s1 = encode("CC" + text + "CC");
    const auto s2 = encode("AA" + text + "AA");
    Ends right;
    right_alignment_SG_score_Border(gp_, s1.data(), 2, n + 2, s2.data(), 2, n + 2, 25, &right.best,
                                    &right.end1, &right.end2, band());
    EXPECT_EQ(right.best, 5 * n);
    EXPECT_EQ(right.end1, 2 + n);
    EXPECT_EQ(right.end2, 2 + n);
    Ends left;
    left_alignment_SG_score_Border(gp_, s1.data(), 2 + n, n + 2, s2.data(), 2 + n, n + 2, 25,
                                   &left.best, &left.end1, &left.end2, band());
    EXPECT_EQ(left.best, 5 * n);
    EXPECT_EQ(left.end1, 2);
    EXPECT_EQ(left.end2, 2);
  }
}

TEST_F(Xdrop, PureMismatchesLeaveBestAndEndsUntouched) {
  const auto s1 = encode("AAAAAAAAAAAAAAAAAAAA");
  const auto s2 = encode("CCCCCCCCCCCCCCCCCCCC");
  const int n = static_cast<int>(s1.size());
  Ends e[4];
  right_alignment_SG_score_Border(gp_, s1.data(), 0, n, s2.data(), 0, n, 25, &e[0].best, &e[0].end1,
                                  &e[0].end2, band());
  left_alignment_SG_score_Border(gp_, s1.data(), n, n, s2.data(), n, n, 25, &e[1].best, &e[1].end1,
                                 &e[1].end2, band());
  right_alignment_quick_score(gp_, s1.data(), 0, n, s2.data(), 0, n, 25, &e[2].best, &e[2].end1,
                              &e[2].end2);
  left_alignment_quick_score(gp_, s1.data(), n, n, s2.data(), n, n, 25, &e[3].best, &e[3].end1,
                             &e[3].end2);
  for (const Ends& r : e) {
    EXPECT_EQ(r.best, 0);
    EXPECT_EQ(r.end1, -7);
    EXPECT_EQ(r.end2, -9);
  }
}

TEST_F(Xdrop, MatrixIsReadWithFirstSequenceAsRow) {
  // A against C scores 7 only when A is on the first sequence.
  gp_.gp_substitution_matrix[0][1] = 7;
  const auto a = encode("A");
  const auto c = encode("C");
  EXPECT_EQ(alignment_SG_score_Border(gp_, a.data(), 0, 1, c.data(), 0, 1, 25, band()), 7);
  EXPECT_EQ(alignment_SG_score_Border(gp_, c.data(), 0, 1, a.data(), 0, 1, 25, band()), -4);
  Ends q;
  right_alignment_quick_score(gp_, a.data(), 0, 1, c.data(), 0, 1, 25, &q.best, &q.end1, &q.end2);
  EXPECT_EQ(q.best, 0);  // min(l1, l2) - gp_delta <= 0: no step at all
  gp_.gp_delta = 0;
  right_alignment_quick_score(gp_, a.data(), 0, 1, c.data(), 0, 1, 25, &q.best, &q.end1, &q.end2);
  EXPECT_EQ(q.best, 7);
  Ends e;
  right_alignment_SG_score_Border(gp_, c.data(), 0, 1, a.data(), 0, 1, 25, &e.best, &e.end1,
                                  &e.end2, band());
  EXPECT_EQ(e.best, 0);
}

// Period-3 letters against themselves in the same array: diagonal 0 would
// align every letter with itself, so the best path opens a gap of 3 first.
TEST_F(Xdrop, SameArrayForbidsSelfAlignedCells) {
  const auto s = encode("ACGACGACGACGACG");
  const int n = static_cast<int>(s.size());
  Ends dp;
  right_alignment_SG_score_Border(gp_, s.data(), 0, n, s.data(), 0, n, 25, &dp.best, &dp.end1,
                                  &dp.end2, band());
  // Gap of 3 (-24), then 12 matches; diagonal +3 comes first in the sweep.
  EXPECT_EQ(dp.best, 36);
  EXPECT_EQ(dp.end1, 15);
  EXPECT_EQ(dp.end2, 12);

  // The same letters in a copy: diagonal 0 is allowed.
  const auto copy = s;
  Ends other;
  right_alignment_SG_score_Border(gp_, s.data(), 0, n, copy.data(), 0, n, 25, &other.best,
                                  &other.end1, &other.end2, band());
  EXPECT_EQ(other.best, 5 * n);

  // Left side, from the end: the self-aligned diagonal is diagonal 0 again.
  Ends left;
  left_alignment_SG_score_Border(gp_, s.data(), n, n, s.data(), n, n, 25, &left.best, &left.end1,
                                 &left.end2, band());
  EXPECT_EQ(left.best, 36);

  // Between two tuples in the same array: the end cell lies on the forbidden
  // diagonal, so only G (a path ending in a gap) can reach it.
  const test::FullMatrixDp ref(gp_, s, s, -4, 4, 0);
  EXPECT_EQ(alignment_SG_score_Border(gp_, s.data(), 0, n, s.data(), 0, n, 1000, band()),
            ref.end_score());

  // Quick estimate: diagonal 0 stops before the self-aligned letter; d = 1
  // and 2 die, -1 and -2 would start before the data; d = 3 scores
  // -28 + 5 per step and passes 0 at its sixth letter, up to index 11 (L 12).
  Ends q;
  right_alignment_quick_score(gp_, s.data(), 0, n, s.data(), 0, n, 25, &q.best, &q.end1, &q.end2);
  EXPECT_EQ(q.best, 32);
  EXPECT_EQ(q.end1, 12);
  EXPECT_EQ(q.end2, 15);
}

TEST_F(Xdrop, QuickEstimatesRealignBestLetterOnlyOnTheRight) {
  gp_.gp_delta = 1;
  // s2 has a T inserted after the first letter: diagonal 0 scores 5 then
  // dies; diagonal 1 restarts at 5 - 16 - 4 = -15.
  const auto r1 = encode("ACACACACACACAC");
  const auto r2 = encode("ATCACACACACACAC");
  Ends right;
  right_alignment_quick_score(gp_, r1.data(), 0, 14, r2.data(), 0, 15, 25, &right.best, &right.end1,
                              &right.end2);
  // The right walk aligns A (index 0) again, against T: -19, then 12 matches.
  EXPECT_EQ(right.best, 41);
  EXPECT_EQ(right.end1, 13);
  EXPECT_EQ(right.end2, 14);

  // The mirror image: the left walk starts after the best letter: -15 plus
  // 11 matches (steps 2 to 12; L is 13).
  const auto l1 = encode("CACACACACACACA");
  const auto l2 = encode("CACACACACACACTA");
  Ends left;
  left_alignment_quick_score(gp_, l1.data(), 14, 14, l2.data(), 15, 15, 25, &left.best, &left.end1,
                             &left.end2);
  EXPECT_EQ(left.best, 40);
  EXPECT_EQ(left.end1, 2);
  EXPECT_EQ(left.end2, 2);
}

TEST_F(Xdrop, QuickEstimatesNeverReadOutsideTheData) {
  gp_.gp_delta = 1;
  // Diagonal -1 would match perfectly if the letter before s2 (or after its
  // data) were read; diagonals 0 and 1 only mismatch.
  const auto r1 = encode("ACGTACGTACGTACGT");
  const auto padded2 = encode("ACGTACGTACGTACGTA");  // s2 = padded2 + 1
  Ends right;
  right_alignment_quick_score(gp_, r1.data(), 0, 16, padded2.data() + 1, 0, 16, 25, &right.best,
                              &right.end1, &right.end2);
  EXPECT_EQ(right.best, 0);
  EXPECT_EQ(right.end1, -7);

  // Left side at the very end of s2's data: the negative diagonal's first
  // step faces s2[size2].
  const auto l1 = encode("TGCATGCATGCATGCA");
  const auto padded = encode("ATGCATGCATGCATGCA");  // s2 = the first 16 letters
  const auto& l2 = padded;
  Ends left;
  left_alignment_quick_score_bounded(gp_, l1.data(), 16, 16, 16, l2.data(), 16, 16, 16, 25,
                                     &left.best, &left.end1, &left.end2);
  EXPECT_EQ(left.best, 0);
  EXPECT_EQ(left.end1, -7);
  // Without sizes nothing at or after p2 is read either.
  Ends unsized;
  left_alignment_quick_score(gp_, l1.data(), 16, 16, l2.data(), 16, 16, 25, &unsized.best,
                             &unsized.end1, &unsized.end2);
  EXPECT_EQ(unsized.best, 0);
  // Told that the letter exists, the same walk finds the perfect diagonal:
  // -20 + 5 per step over steps 1 to 14.
  Ends longer;
  left_alignment_quick_score_bounded(gp_, l1.data(), 16, 16, 16, padded.data(), 16, 16, 17, 25,
                                     &longer.best, &longer.end1, &longer.end2);
  EXPECT_EQ(longer.best, 50);
  EXPECT_EQ(longer.end1, 2);
  EXPECT_EQ(longer.end2, 3);
}

TEST_F(Xdrop, BandWiderThanBufferIsNarrowedOrRefused) {
  std::vector<int> small(4 * (3 + 2), 0);  // room for 3 diagonals per row
  Parameters gp = gp_;
  gp.gp_delta = 100;
  const auto s = encode("ACGTTGCAAC");
  const auto t = encode("ACGTTGCAACGTA");
  EXPECT_EQ(alignment_SG_score_Border(gp, s.data(), 0, 10, t.data(), 0, 10, 25, small), 50);
  // Lengths 10 and 13 need 4 diagonals at least.
  EXPECT_EQ(alignment_SG_score_Border(gp, s.data(), 0, 10, t.data(), 0, 13, 25, small),
            kMinusInfinity);
  Ends e;
  right_alignment_SG_score_Border(gp, s.data(), 0, 10, t.data(), 0, 13, 25, &e.best, &e.end1,
                                  &e.end2, small);
  EXPECT_EQ(e.best, 50);
  EXPECT_EQ(e.end1, 10);
  EXPECT_EQ(e.end2, 10);
}

// Random pairs, band wide enough and X large enough for the sweep to be
// exact: it must agree with the full matrix of the same recurrence.
TEST_F(Xdrop, AgreesWithFullMatrixOnRandomPairs) {
  std::mt19937 rng(20240611);
  const char* letters = "ACGT";
  auto random_text = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) s += letters[rng() % 4];
    return s;
  };
  for (int round = 0; round < 300; ++round) {
    const int delta = static_cast<int>(rng() % 4);
    gp_.gp_delta = delta;
    const int n1 = 1 + static_cast<int>(rng() % 25);
    const int n2 = std::max(1, n1 + static_cast<int>(rng() % (2 * delta + 3)) - delta - 1);
    // Mostly related sequences: copy with mutations.
    std::string a = random_text(n1);
    std::string b = a.substr(0, std::min(n1, n2)) + random_text(std::max(0, n2 - n1));
    for (char& c : b) {
      if (rng() % 5 == 0) c = letters[rng() % 4];
    }
    const auto s1 = encode(a);
    const auto s2 = encode(b);
    SCOPED_TRACE("round " + std::to_string(round) + " delta " + std::to_string(delta) + " " + a +
                 " / " + b);
    const int X = 1000000;
    const int D = n1 - n2;
    const test::FullMatrixDp banded(gp_, s1, s2, std::min(0, D) - delta - 1,
                                    std::max(0, D) + delta + 1);
    EXPECT_EQ(alignment_SG_score_Border(gp_, s1.data(), 0, n1, s2.data(), 0, n2, X, band()),
              banded.end_score());

    const test::FullMatrixDp ext(gp_, s1, s2, -delta - 1, delta + 1);
    Ends r;
    right_alignment_SG_score_Border(gp_, s1.data(), 0, n1, s2.data(), 0, n2, X, &r.best, &r.end1,
                                    &r.end2, band());
    EXPECT_EQ(r.best, std::max(0, ext.best_h()));
    if (r.best > 0) {
      EXPECT_EQ(ext.H(r.end2, r.end1), r.best);
    }

    std::vector<std::uint8_t> ra(s1.rbegin(), s1.rend());
    std::vector<std::uint8_t> rb(s2.rbegin(), s2.rend());
    const test::FullMatrixDp rext(gp_, ra, rb, -delta - 1, delta + 1);
    Ends l;
    left_alignment_SG_score_Border(gp_, s1.data(), n1, n1, s2.data(), n2, n2, X, &l.best, &l.end1,
                                   &l.end2, band());
    EXPECT_EQ(l.best, std::max(0, rext.best_h()));
    if (l.best > 0) {
      EXPECT_EQ(rext.H(n2 - l.end2, n1 - l.end1), l.best);
    }

    // With a band wider than both sequences the result is the unbanded one.
    gp_.gp_delta = 30;
    const test::FullMatrixDp full(gp_, s1, s2);
    EXPECT_EQ(alignment_SG_score_Border(gp_, s1.data(), 0, n1, s2.data(), 0, n2, X, band()),
              full.end_score());
  }
}

// The fast kernels against the plain reference on random inputs: related and
// unrelated pairs, narrow and wide bands, small X (death on the first cells)
// and large X, offsets near both ends of the data (the bounds of the quick
// walks), the same array on both sides (self-aligned cells and diagonals),
// and lengths whose band does not fit the buffer (minus-infinity results).
TEST_F(Xdrop, FastKernelsMatchPlainReferenceOnRandomInputs) {
  std::mt19937 rng(777);
  std::vector<int> small(4 * (9 + 2), 0);
  // One table of the bases' scores kept across every round, as the chains
  // of a flush keep it (the matrix is the same in every round).
  quick_lanes::BaseScores shared;
  for (int round = 0; round < 4000; ++round) {
    Parameters gp = gp_;
    gp.gp_delta = static_cast<int>(rng() % 8);
    const int X = (rng() % 3 == 0) ? static_cast<int>(rng() % 12) : 1 + static_cast<int>(rng() % 60);
    const int n = 1 + static_cast<int>(rng() % 90);
    std::vector<std::uint8_t> data(n);
    for (auto& c : data) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> other(data);
    const int rate = static_cast<int>(rng() % 100);
    for (auto& c : other) {
      if (static_cast<int>(rng() % 100) < rate) c = static_cast<std::uint8_t>(rng() % 5);
    }
    if (rng() % 4 == 0) std::rotate(other.begin(), other.begin() + rng() % n, other.end());
    const bool same = rng() % 4 == 0;
    const std::uint8_t* s1 = data.data();
    const std::uint8_t* s2 = same ? data.data() : other.data();
    const int p1 = static_cast<int>(rng() % (n + 1));
    // On one array, start near the self-aligned diagonals half of the time.
    const int near = std::clamp(p1 + static_cast<int>(rng() % 9) - 4, 0, n);
    const int p2 = same && rng() % 2 == 0 ? near : static_cast<int>(rng() % (n + 1));
    const int size1 = n - static_cast<int>(rng() % 3 == 0 ? rng() % (n + 1) : 0);
    const int size2 = n;
    auto length = [&](int room) {
      return std::max(0, std::min(room, static_cast<int>(rng() % 100)) - static_cast<int>(rng() % 3));
    };
    const int r1 = length(n - p1), r2 = length(n - p2), q1 = length(p1), q2 = length(p2);
    // The quick walks start from a caller's best: 0 mostly, sometimes below
    // -X or above 0.
    const int start_best = rng() % 4 != 0 ? 0 : static_cast<int>(rng() % 41) - 20 - X;
    SCOPED_TRACE("round " + std::to_string(round));
    const std::span<int> buf = rng() % 5 == 0 ? std::span<int>(small) : band();

    auto same_ends = [](const Ends& a, const Ends& b) {
      EXPECT_EQ(a.best, b.best);
      EXPECT_EQ(a.end1, b.end1);
      EXPECT_EQ(a.end2, b.end2);
    };
    {
      Ends fast, plain;
      fast.best = plain.best = start_best;
      right_alignment_quick_score_bounded(gp, s1, p1, r1, size1, s2, p2, r2, size2, X, &fast.best,
                                          &fast.end1, &fast.end2);
      xdrop_reference::right_alignment_quick_score_bounded(gp, s1, p1, r1, size1, s2, p2, r2, size2,
                                                           X, &plain.best, &plain.end1, &plain.end2);
      same_ends(fast, plain);
      Ends kept;
      kept.best = start_best;
      right_alignment_quick_score_bounded(gp, s1, p1, r1, size1, s2, p2, r2, size2, X, &kept.best,
                                          &kept.end1, &kept.end2, shared);
      same_ends(kept, plain);
    }
    {
      Ends fast, plain;
      fast.best = plain.best = start_best;
      left_alignment_quick_score_bounded(gp, s1, p1, q1, size1, s2, p2, q2, size2, X, &fast.best,
                                         &fast.end1, &fast.end2);
      xdrop_reference::left_alignment_quick_score_bounded(gp, s1, p1, q1, size1, s2, p2, q2, size2, X,
                                                          &plain.best, &plain.end1, &plain.end2);
      same_ends(fast, plain);
      Ends kept;
      kept.best = start_best;
      left_alignment_quick_score_bounded(gp, s1, p1, q1, size1, s2, p2, q2, size2, X, &kept.best,
                                         &kept.end1, &kept.end2, shared);
      same_ends(kept, plain);
    }
    {
      Ends fast, plain;
      right_alignment_SG_score_Border(gp, s1, p1, r1, s2, p2, r2, X, &fast.best, &fast.end1,
                                      &fast.end2, buf);
      xdrop_reference::right_alignment_SG_score_Border(gp, s1, p1, r1, s2, p2, r2, X, &plain.best,
                                                       &plain.end1, &plain.end2, buf);
      same_ends(fast, plain);
    }
    {
      Ends fast, plain;
      left_alignment_SG_score_Border(gp, s1, p1, q1, s2, p2, q2, X, &fast.best, &fast.end1,
                                     &fast.end2, buf);
      xdrop_reference::left_alignment_SG_score_Border(gp, s1, p1, q1, s2, p2, q2, X, &plain.best,
                                                      &plain.end1, &plain.end2, buf);
      same_ends(fast, plain);
    }
    const int between =
        xdrop_reference::alignment_SG_score_Border(gp, s1, p1, r1, s2, p2, r2, X, buf);
    EXPECT_EQ(alignment_SG_score_Border(gp, s1, p1, r1, s2, p2, r2, X, buf), between);
    EXPECT_EQ(alignment_SG_score_Border_portable(gp, s1, p1, r1, s2, p2, r2, X, buf), between);
  }
}

void expect_same_ends(const Ends& got, const Ends& want) {
  EXPECT_EQ(got.best, want.best);
  EXPECT_EQ(got.end1, want.end1);
  EXPECT_EQ(got.end2, want.end2);
}

// Both quick estimates of every walk form against the plain reference, from
// the same window and start best.
struct QuickCase {
  const std::uint8_t* s1;
  int p1, size1;
  const std::uint8_t* s2;
  int p2, size2;
  int W, X;
  int start_best = 0;
};

void expect_quick_forms_match_reference(const Parameters& gp, const QuickCase& c) {
  Ends plain_right, plain_left;
  plain_right.best = plain_left.best = c.start_best;
  xdrop_reference::right_alignment_quick_score_bounded(gp, c.s1, c.p1, c.W, c.size1, c.s2, c.p2,
                                                       c.W, c.size2, c.X, &plain_right.best,
                                                       &plain_right.end1, &plain_right.end2);
  xdrop_reference::left_alignment_quick_score_bounded(gp, c.s1, c.p1, c.W, c.size1, c.s2, c.p2,
                                                      c.W, c.size2, c.X, &plain_left.best,
                                                      &plain_left.end1, &plain_left.end2);
  for (const QuickWalkForm form :
       {QuickWalkForm::kPlain, QuickWalkForm::kBlocks, QuickWalkForm::kLanes}) {
    SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
    Ends right, left;
    right.best = left.best = c.start_best;
    right_alignment_quick_score_bounded(gp, c.s1, c.p1, c.W, c.size1, c.s2, c.p2, c.W, c.size2,
                                        c.X, &right.best, &right.end1, &right.end2, form);
    left_alignment_quick_score_bounded(gp, c.s1, c.p1, c.W, c.size1, c.s2, c.p2, c.W, c.size2, c.X,
                                       &left.best, &left.end1, &left.end2, form);
    expect_same_ends(right, plain_right);
    expect_same_ends(left, plain_left);
  }
}

// The quick estimates' forms against the plain reference inside long data:
// full hit windows, related pairs with indels (walks off diagonal 0 that
// raise the best score, often while a diagonal before them in the walk
// order is still alive), unrelated ones (walks that die at once), X up to
// 160 (walks that go on far below the best), every delta the lanes hold and
// beyond, the same array on both sides (self-aligned diagonals), windows near
// both ends of the data (walks whose lanes would read outside it), letters
// other than bases, and a caller's best below -X.
TEST_F(Xdrop, QuickEstimatesMatchPlainReferenceInsideLongData) {
  if (quick_walk_form() != QuickWalkForm::kLanes) {
    std::printf("note: no AVX2 here, the lanes' form runs the blocks\n");
  }
  std::mt19937 rng(9001);
  const int n = 900;
  for (int round = 0; round < 3000; ++round) {
    Parameters gp = gp_;
    gp.gp_delta = 1 + static_cast<int>(rng() % 11);
    std::vector<std::uint8_t> data(n);
    for (auto& c : data) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> other;
    const int rate = static_cast<int>(rng() % 60);
    for (const std::uint8_t c : data) {
      const int r = static_cast<int>(rng() % 400);
      if (r < 3) continue;                                                    // deletion
      if (r < 6) other.push_back(static_cast<std::uint8_t>(rng() % 4));      // insertion
      other.push_back(static_cast<int>(rng() % 100) < rate ? static_cast<std::uint8_t>(rng() % 4) : c);
    }
    other.resize(n, 0);
    if (round % 10 == 0) other[rng() % n] = 6;  // an N
    const bool same = round % 7 == 0;
    const int W = 135;
    // A window up to the very ends of the data one round in eight.
    const int margin = round % 8 == 0 ? static_cast<int>(rng() % 12) : 12;
    const int p1 = W + static_cast<int>(rng() % (n - 2 * W));
    const int p2 = std::clamp(p1 + static_cast<int>(rng() % 41) - 20, W + margin - 12,
                              n - W - margin + 12);
    // Small X, the default range and the sensitive preset's 100 and beyond
    // (long walks on every diagonal).
    const int X = rng() % 4 == 0   ? static_cast<int>(rng() % 12)
                  : rng() % 3 == 0 ? 90 + static_cast<int>(rng() % 70)
                                   : 10 + static_cast<int>(rng() % 50);
    const int start_best = round % 13 == 0 ? -X - 1 - static_cast<int>(rng() % 20) : 0;
    SCOPED_TRACE("round " + std::to_string(round));
    expect_quick_forms_match_reference(
        gp, {data.data(), p1, n, same ? data.data() : other.data(), p2, n, W, X, start_best});
    if (HasFailure()) return;
  }
}

// Long walks (the sensitive preset's X) in blocks and lanes against the
// plain reference: windows up to 300 letters, related pairs whose best rises
// inside a block, unrelated ones that fall below -X inside one, lowercase
// runs and N, and matrices that the blocks and lanes cannot hold (lowercase
// scored unlike uppercase, scores beyond 7 points or beyond a byte on either
// side) so that the plain walk takes over.
TEST_F(Xdrop, QuickWalksInBlocksMatchPlainReference) {
  std::mt19937 rng(4242);
  const int n = 1400;
  for (int round = 0; round < 1500; ++round) {
    Parameters gp = gp_;
    gp.gp_delta = static_cast<int>(rng() % 10);
    const int matrix_kind = static_cast<int>(rng() % 7);
    if (matrix_kind == 1) {
      gp.gp_substitution_matrix[0 | kLowercaseBit][0] = -2;
      gp.gp_substitution_matrix[0][0 | kLowercaseBit] = -2;
    }
    if (matrix_kind == 2) {
      for (auto& row : gp.gp_substitution_matrix) {
        for (int& v : row) v *= 2;
      }
    }
    if (matrix_kind == 3) {
      for (int i = 0; i < 4; ++i) gp.gp_substitution_matrix[i][i] = 9;
    }
    if (matrix_kind == 4) {
      for (auto& row : gp.gp_substitution_matrix) {
        for (int& v : row) v *= 40;
      }
    }
    if (matrix_kind == 5) {  // mismatches beyond a byte, matches inside
      for (auto& row : gp.gp_substitution_matrix) {
        for (int& v : row) v = v < 0 ? v * 50 : v;
      }
    }
    std::vector<std::uint8_t> data(n), other(n);
    const int rate = static_cast<int>(rng() % 70);
    for (int i = 0; i < n; ++i) {
      data[i] = static_cast<std::uint8_t>(rng() % 4);
      other[i] = static_cast<int>(rng() % 100) < rate ? static_cast<std::uint8_t>(rng() % 4) : data[i];
    }
    if (rng() % 3 == 0) {  // a lowercase run on one side
      auto& side = rng() % 2 == 0 ? data : other;
      const int from = static_cast<int>(rng() % n);
      for (int i = from; i < std::min(n, from + 200); ++i) side[i] |= kLowercaseBit;
    }
    if (rng() % 5 == 0) data[rng() % n] = 6;  // an N
    const int W = 20 + static_cast<int>(rng() % 280);
    const int p1 = W + static_cast<int>(rng() % (n - 2 * W));
    const int p2 = std::clamp(p1 + static_cast<int>(rng() % 21) - 10, W, n - W);
    const int X = (matrix_kind == 4 ? 40 : 1) * (60 + static_cast<int>(rng() % 150));
    SCOPED_TRACE("round " + std::to_string(round));
    expect_quick_forms_match_reference(gp, {data.data(), p1, n, other.data(), p2, n, W, X});
    if (HasFailure()) return;
  }
}

// A walk on diagonal 0 that falls below -X at its very last step has not
// reached the end: the walks go on to diagonal 1, which raises the best score.
// ACAC.. against CACA..: every step of diagonal 0 is a -4 mismatch, every
// step of diagonal 1 a match.
TEST_F(Xdrop, QuickWalkEndingAtItsLastStepGoesOn) {
  std::string a, b;
  for (int i = 0; i < 100; ++i) {
    a += "AC";
    b += "CA";
  }
  const auto s1 = encode(a);
  const auto s2 = encode(b);
  const int n = static_cast<int>(s1.size());
  // 43 letters, delta 3: 40 steps; right: the score reaches -160 at step 40,
  // left (one step fewer): -156 at step 39.
  Ends right, plain_right, left, plain_left;
  right_alignment_quick_score_bounded(gp_, s1.data(), 80, 43, n, s2.data(), 80, 43, n, 157,
                                      &right.best, &right.end1, &right.end2);
  xdrop_reference::right_alignment_quick_score_bounded(gp_, s1.data(), 80, 43, n, s2.data(), 80, 43,
                                                       n, 157, &plain_right.best, &plain_right.end1,
                                                       &plain_right.end2);
  left_alignment_quick_score_bounded(gp_, s1.data(), 80, 43, n, s2.data(), 80, 43, n, 155,
                                     &left.best, &left.end1, &left.end2);
  xdrop_reference::left_alignment_quick_score_bounded(gp_, s1.data(), 80, 43, n, s2.data(), 80, 43,
                                                      n, 155, &plain_left.best, &plain_left.end1,
                                                      &plain_left.end2);
  EXPECT_GT(plain_right.best, 0);
  EXPECT_GT(plain_left.best, 0);
  expect_same_ends(right, plain_right);
  expect_same_ends(left, plain_left);
}

// The batched score between tuples (gaps side by side in vector lanes, of
// 32-bit and of 16-bit cells, where the processor allows) against one call
// per gap and the plain reference: gaps of very different lengths and end
// diagonals in one batch, empty gaps, gaps too long or too skewed for the
// lanes, small X (lanes that stop at once, beside lanes that run to the end),
// one array on both sides near its self-aligned diagonal, related stretches
// (high scores over long gaps), scores, gap costs and X too large for 16-bit
// cells, a buffer too small for the lanes, and letters other than the four
// bases (lowercase, N).
// Random batches of gaps between tuples, each handed to check(gp, s1, s2,
// gaps, buf): 150 rounds, the same in every call.
template <class Check>
void for_each_random_gap_batch(const Parameters& base_gp, std::span<int> band, Check check) {
  std::mt19937 rng(4242);
  std::vector<int> small(4 * (9 + 2), 0);
  const int n = 1200;
  for (int round = 0; round < 150; ++round) {
    Parameters gp = base_gp;
    gp.gp_delta = static_cast<int>(rng() % 9);
    // Byte scores with long related gaps whose values pass 16 bits: these
    // take 32-bit cells.
    const bool large = round % 12 == 0;
    if (round % 6 == 1) {
      // Scores beyond a byte: the lanes gather from the whole matrix.
      int values[16];
      for (int k = 0; k < 16; ++k) values[k] = k % 5 == 0 ? 300 : -200;
      initialise_substitution_matrix_values(gp, values);
    } else if (large) {
      int values[16];
      for (int k = 0; k < 16; ++k) values[k] = k % 5 == 0 ? 120 : -110;
      initialise_substitution_matrix_values(gp, values);
    } else if (round % 12 == 6) {
      // Gap costs too large for 16-bit cells.
      gp.gp_gap_open = -900;
      gp.gp_gap_extend = -300;
    } else if (round % 6 == 3) {
      // Asymmetric scores: the query letter must give the row.
      const int values[16] = {6, -5, -1, -4, -3, 4, -6, -2, 0, -4, 5, -7, -5, -1, -3, 7};
      initialise_substitution_matrix_values(gp, values);
    }
    std::vector<std::uint8_t> data(n);
    for (auto& c : data) c = static_cast<std::uint8_t>(rng() % 4);
    std::vector<std::uint8_t> other(data);
    // Bases only (the lanes' byte table), bases in both cases (the table
    // where the matrix scores both cases alike), or other codes too (the
    // whole matrix).
    const int kind = round % 3;
    // Matrices that score a lowercase base unlike the uppercase one.
    const bool lower_row = kind == 1 && round % 4 == 0;
    const bool lower_column = kind == 1 && round % 4 == 2;
    if (lower_row) gp.gp_substitution_matrix[17][2] += 3;     // c against G unlike C against G
    if (lower_column) gp.gp_substitution_matrix[2][17] -= 2;  // G against c unlike G against C
    if (kind == 1) {
      for (auto& c : data) c = static_cast<std::uint8_t>(c + 16 * static_cast<int>(rng() % 2));
    }
    const int rate = lower_row || lower_column ? 50
                     : large                   ? static_cast<int>(rng() % 8)
                                               : static_cast<int>(rng() % 100);
    for (auto& c : other) {
      if (static_cast<int>(rng() % 100) >= rate) continue;
      const int base = static_cast<int>(rng() % 4);
      c = static_cast<std::uint8_t>(kind == 0   ? base
                                    : kind == 1 ? base + 16 * static_cast<int>(rng() % 2)
                                                : static_cast<int>(rng() % 32));
    }
    const bool same = round % 5 == 0 && !large;
    const std::uint8_t* s1 = data.data();
    const std::uint8_t* s2 = same ? data.data() : other.data();
    // Some batches of a few short gaps, which leave most lanes idle and most
    // ring positions unwritten.
    const bool few = round % 8 == 5;
    std::vector<TupleGap> gaps(few ? 1 + rng() % 6 : 1 + rng() % 300);
    for (auto& g : gaps) {
      const int span = few ? 30 : large ? 385 : rng() % 10 == 0 ? 500 : 140;
      g.l1 = static_cast<int>(rng() % span);
      g.l2 = rng() % 3 == 0 ? static_cast<int>(rng() % span)
                            : std::max(0, g.l1 + static_cast<int>(rng() % 13) - 6);
      g.p1 = static_cast<int>(rng() % (n - g.l1 + 1));
      // Near p1: the self-aligned diagonal in one array, related letters in two.
      g.p2 = rng() % 2 == 0 && (same || rng() % 2 == 0)
                 ? std::clamp(g.p1 + static_cast<int>(rng() % 9) - 4, 0, n - g.l2)
                 : static_cast<int>(rng() % (n - std::min(g.l2, n) + 1));
      g.l2 = std::min(g.l2, n - g.p2);
      g.X = rng() % 4 == 0    ? static_cast<int>(rng() % 12)
            : rng() % 40 == 0 ? 40000  // beyond 16-bit cells
                              : 20 + static_cast<int>(rng() % 60);
    }
    const std::span<int> buf = round % 7 == 3 ? std::span<int>(small) : band;
    if (round % 4 == 2) {
      // What the workspace held before must not matter: stale letters of the
      // previous round's batch, or any ints at all (over more than the
      // lanes' workspace).
      for (int& v : buf.first(std::min<std::size_t>(buf.size(), 1 << 16))) {
        v = static_cast<int>(rng());
      }
    }
    SCOPED_TRACE("round " + std::to_string(round));
    check(gp, s1, s2, gaps, buf);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The batch in each of the given lane forms against one call per gap, the
// plain reference and the portable sweep.
void expect_batch_forms_match_one_gap(const Parameters& base_gp, std::span<int> band,
                                      std::initializer_list<GapLaneCells> forms) {
  for_each_random_gap_batch(base_gp, band, [&](const Parameters& gp, const std::uint8_t* s1,
                                               const std::uint8_t* s2,
                                               const std::vector<TupleGap>& gaps,
                                               std::span<int> buf) {
    for (const GapLaneCells form : forms) {
      SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)));
      std::vector<int> scores(gaps.size(), 12345);
      alignment_SG_score_Border_batch(gp, s1, s2, gaps, scores, buf, form);
      for (std::size_t k = 0; k < gaps.size(); ++k) {
        const TupleGap& g = gaps[k];
        ASSERT_EQ(scores[k],
                  alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2, g.p2, g.l2, g.X, buf))
            << "gap " << k << " l1 " << g.l1 << " l2 " << g.l2 << " X " << g.X;
        ASSERT_EQ(scores[k], xdrop_reference::alignment_SG_score_Border(gp, s1, g.p1, g.l1, s2,
                                                                        g.p2, g.l2, g.X, buf));
        ASSERT_EQ(scores[k], alignment_SG_score_Border_portable(gp, s1, g.p1, g.l1, s2, g.p2, g.l2,
                                                                g.X, buf));
      }
    }
  });
}

TEST_F(Xdrop, BatchedBetweenTuplesMatchesOneGapAtATime) {
  if (!xdrop_lanes_available()) {
    std::printf("note: no AVX2 here, the batch runs one gap at a time\n");
  }
  expect_batch_forms_match_one_gap(gp_, band(), {GapLaneCells::kNarrow, GapLaneCells::kWide});
  // The default form of the batch (the AVX-512 lanes where the processor has them).
  for_each_random_gap_batch(gp_, band(), [](const Parameters& gp, const std::uint8_t* s1,
                                             const std::uint8_t* s2,
                                             const std::vector<TupleGap>& gaps,
                                             std::span<int> buf) {
    std::vector<int> scores(gaps.size(), 12345), narrow(gaps.size(), 12345);
    alignment_SG_score_Border_batch(gp, s1, s2, gaps, scores, buf);
    alignment_SG_score_Border_batch(gp, s1, s2, gaps, narrow, buf, GapLaneCells::kNarrow);
    ASSERT_EQ(scores, narrow);
  });
}

// The lanes of 512-bit vectors, on the same batches.
TEST_F(Xdrop, BatchedBetweenTuplesInAvx512LanesMatchesOneGapAtATime) {
  if (!xdrop_avx512_available()) GTEST_SKIP() << "no AVX-512 (F, BW, VL) here";
  expect_batch_forms_match_one_gap(gp_, band(), {GapLaneCells::kNarrow512, GapLaneCells::kWide512});
}

}  // namespace
}  // namespace zelk
