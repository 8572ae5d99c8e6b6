// The statistics of hand-built MAs: substitution, gap and trinucleotide
// counts, the rolling codes carried across pieces, the entropy and mutual
// information, the drop rules of the filter and the traceback warnings.
#include "align/alignment_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "align/traced_fixture.hpp"
#include "core/diagnostics.hpp"
#include "core/fatal.hpp"
#include "support/team_runs.hpp"

namespace zelk::test {
namespace {

// Trinucleotide code: first base in the high bits, A 0, C 1, G 2, T 3.
int tri(const char* w) {
  auto b = [](char c) { return c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3; };
  return b(w[0]) * 16 + b(w[1]) * 4 + b(w[2]);
}

struct Counts {
  int m1[3];
  int m2[3];
  int ts, tv, gap_columns, gap_bases1, gap_bases2, gap_opens1, gap_opens2;
};

void expect_counts(const MA& ma, const Counts& c) {
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ma.mutations1[k], c.m1[k]) << "mutations1[" << k << "]";
    EXPECT_EQ(ma.mutations2[k], c.m2[k]) << "mutations2[" << k << "]";
  }
  EXPECT_EQ(ma.transitions, c.ts);
  EXPECT_EQ(ma.transversions, c.tv);
  EXPECT_EQ(ma.gap_columns, c.gap_columns);
  EXPECT_EQ(ma.gap_bases1, c.gap_bases1);
  EXPECT_EQ(ma.gap_bases2, c.gap_bases2);
  EXPECT_EQ(ma.gap_opens1, c.gap_opens1);
  EXPECT_EQ(ma.gap_opens2, c.gap_opens2);
}

class AlignmentStats : public ::testing::Test {
 protected:
  std::unique_ptr<feature> f{InitFeature()};
  DirectTable<double> words{64, 64};
  Parameters gp = scoring();
};

// Each case is an MA over two short sequences; the counts were worked out by
// hand from the recurrence and the order of preference of the traceback.
TEST_F(AlignmentStats, CountsOfHandBuiltAlignments) {
  struct Case {
    const char* name;
    const char* s1;
    const char* s2;
    int left1, left2, right1, right2;
    std::vector<TupleAt> tuples;
    Counts counts;
  };
  const Case kCases[] = {
      // A/A, G against a gap, C/C (left piece, traced from the MA's start),
      // a 10-letter tuple, then C/C, T against a gap, A/A (right piece).
      {"left_and_right_pieces",
       "TACGGTCATGCAACTAG",
       "TAGCGGTCATGCAACAG",
       1,
       1,
       16,
       16,
       {{3, 4, 10}},
       {{0, 0, 0}, {0, 0, 0}, 0, 0, 2, 1, 1, 1, 1}},
      // Between two tuples: GG against gaps, then A against G at first
      // offset 8 and second offset 10.
      {"between_piece_gap_then_transition",
       "ACGTTGCAATTGACCGA",
       "ACGTTGCAGGGTTGACCGA",
       0,
       0,
       17,
       19,
       {{0, 0, 8}, {9, 11, 8}},
       {{0, 0, 1}, {0, 1, 0}, 1, 0, 2, 0, 2, 0, 1}},
      // Substitutions inside a tuple on diagonal 1, by offset mod 3 on each
      // side: A/G at (0, 1), T/C at (3, 4), T/A at (8, 9); lowercase a/A and
      // U/T are identities.
      {"tuple_substitutions_and_folding",
       "ACGTCAGUTaC",
       "TGCGCCAGTAAC",
       0,
       1,
       11,
       12,
       {{0, 1, 11}},
       {{2, 0, 1}, {1, 2, 0}, 2, 1, 0, 0, 0, 0, 0}},
      // A piece of lengths (0, 3) between two tuples: three second-sequence
      // letters against gaps, one run.
      {"between_piece_zero_three",
       "ACGTACGT",
       "ACGTGGGACGT",
       0,
       0,
       8,
       11,
       {{0, 0, 4}, {4, 7, 4}},
       {{0, 0, 0}, {0, 0, 0}, 0, 0, 3, 0, 3, 0, 1}},
      {"between_piece_three_zero",
       "ACGTGGGACGT",
       "ACGTACGT",
       0,
       0,
       11,
       8,
       {{0, 0, 4}, {7, 4, 4}},
       {{0, 0, 0}, {0, 0, 0}, 0, 0, 3, 3, 0, 1, 0}},
      {"between_piece_zero_zero",
       "ACGTACGT",
       "ACGTACGT",
       0,
       0,
       8,
       8,
       {{0, 0, 4}, {4, 4, 4}},
       {{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, 0, 0, 0}},
      // A against TG: T against a gap, then A/G (a transition) at first
      // offset 4 (mod 3 = 1) and second offset 5 (mod 3 = 2); then a
      // one-column piece A/C, a transversion.
      {"one_column_transition",
       "ACGTAACGT",
       "ACGTTGACGT",
       0,
       0,
       9,
       10,
       {{0, 0, 4}, {5, 6, 4}},
       {{0, 1, 0}, {0, 0, 1}, 1, 0, 1, 0, 1, 0, 1}},
      {"one_column_transversion",
       "ACGTAACGT",
       "ACGTCACGT",
       0,
       0,
       9,
       9,
       {{0, 0, 4}, {5, 5, 4}},
       {{0, 1, 0}, {0, 1, 0}, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> s1 = encode(c.s1);
    const std::vector<std::uint8_t> s2 = encode(c.s2);
    MA* ma = make_MA(*f, c.left1, c.left2, c.right1, c.right2, c.tuples);
    gp.gp_entropy_min = 0;
    EXPECT_FALSE(compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data()));
    expect_counts(*ma, c.counts);
    FreeMA(*f, ma);
  }
}

TEST_F(AlignmentStats, RollingCodesUseTheSeedBaseTableAndCrossPieces) {
  // Y reads as C: AYG on the first sequence gives the word ACG (a transversion
  // Y/C, yet both sides push C).
  {
    const auto s1 = encode("AYGT");
    const auto s2 = encode("ACGT");
    MA* ma = make_MA(*f, 0, 0, 4, 4, {{0, 0, 4}});
    compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data());
    EXPECT_EQ(f->trinuc1[tri("ACG")], 1);
    EXPECT_EQ(f->trinuc1[tri("AAG")], 0);
    EXPECT_EQ(f->trinuc1[tri("CGT")], 1);
    EXPECT_EQ(f->trinuc_pairs[tri("ACG")][tri("ACG")], 1);
    EXPECT_EQ(ma->transversions, 1);
    int match_total = 0;
    for (int v : f->trinuc_match) match_total += v;
    EXPECT_EQ(match_total, 0);  // no three identities in a row
    FreeMA(*f, ma);
  }
  // Tuples AC | (one second-sequence letter against a gap) | GT: the codes of
  // both sides run on across the piece, the identity run does not.
  {
    const auto s1 = encode("ACGT");
    const auto s2 = encode("ACTGT");
    MA* ma = make_MA(*f, 0, 0, 4, 5, {{0, 0, 2}, {2, 3, 2}});
    compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data());
    EXPECT_EQ(f->trinuc1[tri("ACG")], 1);
    EXPECT_EQ(f->trinuc1[tri("CGT")], 1);
    EXPECT_EQ(f->trinuc2[tri("ACG")], 1);
    EXPECT_EQ(f->trinuc2[tri("CTG")], 0);
    int match_total = 0;
    for (int v : f->trinuc_match) match_total += v;
    EXPECT_EQ(match_total, 0);
    EXPECT_EQ(ma->gap_opens2, 1);
    FreeMA(*f, ma);
  }
  // AAA is counted as a word but never as a pair; U counts as T.
  {
    const auto s1 = encode("AAACU");
    const auto s2 = encode("AAACT");
    MA* ma = make_MA(*f, 0, 0, 5, 5, {{0, 0, 5}});
    compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data());
    EXPECT_EQ(f->trinuc1[tri("AAA")], 1);
    EXPECT_EQ(f->trinuc_match[tri("AAA")], 1);
    EXPECT_EQ(f->trinuc_pairs[0][0], 0);
    EXPECT_EQ(f->trinuc_pairs[tri("AAC")][tri("AAC")], 1);
    EXPECT_EQ(f->trinuc_match[tri("ACT")], 1);
    EXPECT_EQ(f->trinuc1[tri("ACT")], 1);
    FreeMA(*f, ma);
  }
}

TEST_F(AlignmentStats, EntropyAndMutualInformation) {
  // ACGTACGT against itself: words ACG 2, CGT 2, GTA 1, TAC 1 on every side.
  const auto s = encode("ACGTACGT");
  MA* ma = make_MA(*f, 0, 0, 8, 8, {{0, 0, 8}});
  gp.gp_entropy_min = 0;
  compute_MA_stats(gp, words, *f, *ma, s.data(), s.data() + 0);
  const double h = (2.0 / 3) * std::log2(3.0) + (1.0 / 3) * std::log2(6.0);
  EXPECT_FLOAT_EQ(ma->entropy, static_cast<float>(h));
  EXPECT_FLOAT_EQ(ma->mutual_information, static_cast<float>(-h));
  FreeMA(*f, ma);

  // Off the diagonal the word probabilities count, a zero one adds nothing.
  DirectTable<int> pairs(64, 64);
  pairs.fill(0);
  pairs[tri("ACG")][tri("ACT")] = 3;
  pairs[tri("CGA")][tri("CTA")] = 1;
  pairs[tri("GGG")][tri("TTT")] = 2;
  words.fill(0);
  words[tri("ACG")][tri("ACT")] = 0.5;
  words[tri("CGA")][tri("CTA")] = 0.25;
  EXPECT_DOUBLE_EQ(triplet_mutual_information(pairs, words), -1.0);

  int counts[64] = {};
  EXPECT_EQ(triplet_entropy(counts), 0.0);
  for (int& c : counts) c = 5;
  EXPECT_NEAR(triplet_entropy(counts), 6.0, 1e-12);  // 64 sums of rounded terms
}

// With an opening cost smaller in magnitude than the extension, G at the
// origin is open - extend = +2 and H(1,1) starts from it: AC against TG is
// then two transversions (-2 - 4 = -6) rather than a gap on each side around
// a transition (-7), which would win from an origin of minus infinity.
TEST_F(AlignmentStats, OriginGapStateWithCheapOpening) {
  gp = scoring(-2, -4, 2);
  const auto s1 = encode("ACGTACTACGT");
  const auto s2 = encode("ACGTTGTACGT");
  MA* ma = make_MA(*f, 0, 0, 11, 11, {{0, 0, 4}, {6, 6, 5}});
  gp.gp_entropy_min = 0;
  compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data());
  expect_counts(*ma, {{0, 1, 1}, {0, 1, 1}, 0, 2, 0, 0, 0, 0, 0});
  FreeMA(*f, ma);
}

TEST_F(AlignmentStats, FilterDropsAndKeepsListEnds) {
  // Three MAs over the same texts; each case says which ones fail.
  struct Case {
    const char* name;
    bool drop[3];
  };
  const Case kCases[] = {
      {"none", {false, false, false}},         {"first", {true, false, false}},
      {"middle", {false, true, false}},        {"last", {false, false, true}},
      {"first_and_last", {true, false, true}}, {"all", {true, true, true}},
  };
  // A diverse text (entropy about 4.4 bits over its words) and a repeat of
  // one letter (entropy 0).
  const auto diverse = encode("ACGTTGCAGGATCCTAAGCTTACG");
  const auto second = encode("ACGTTGCAGGATCCTAAGCTTACGAAAAAAAAAAAAAAAAAAAAAAAA");
  const int chunkstart[2] = {0, 24};
  gp.gp_entropy_min = 2.8;
  f->min_score = 50;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MA* made[3];
    for (int k = 0; k < 3; ++k) {
      // Fail by score (equal to min_score) for k = 0, by entropy otherwise.
      const bool by_entropy = k != 0;
      const int score = c.drop[k] && !by_entropy ? 50 : 51;
      made[k] = make_MA(*f, 0, 0, 24, 24, {{0, 0, 24}}, score);
      made[k]->chunk = c.drop[k] && by_entropy ? 1 : 0;
      made[k]->gap_columns = -7;  // stays when nothing is computed
      append_MA(*f, made[k]);
    }
    const std::size_t live = f->ma_pool.live();
    filter_MA_list(gp, words, *f, diverse.data(), second.data(), chunkstart);
    std::vector<MA*> kept;
    for (MA* m = f->MA_first; m != nullptr; m = m->next) kept.push_back(m);
    std::vector<MA*> expected;
    int dropped = 0;
    for (int k = 0; k < 3; ++k) {
      if (!c.drop[k]) expected.push_back(made[k]);
      dropped += c.drop[k] ? 1 : 0;
    }
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(f->MA_last, expected.empty() ? nullptr : expected.back());
    EXPECT_EQ(f->ma_pool.live(), live - dropped);
    for (MA* m : kept) {
      EXPECT_EQ(m->gap_columns, 0);
      EXPECT_GE(m->entropy, 2.8f);
    }
    for (MA* m : kept) FreeMA(*f, m);
    f->MA_first = f->MA_last = nullptr;
  }
}

// The filter on a team of threads keeps and drops the MAs the serial one
// does, with the same statistics and the warnings in list order, whichever
// thread takes which MA, and whichever order the lengths give them: MAs
// kept, dropped by score, dropped by entropy, and with a far end outside
// the band (a warning each), enough letters for five threads.
class ParallelFilter : public AlignmentStats {};

TEST_F(ParallelFilter, OnThreadsGivesTheSerialResults) {
  const auto first = encode("ACGTTGCAGGATCCTAAGCTTACGACGTACGTTTTTTTA");
  const auto second = encode("ACGTTGCAGGATCCTAAGCTTACGAAAAAAAAAAAAAAAAAAAAAAAAACGTACGTA");
  const int chunkstart[3] = {0, 24, 48};
  gp.gp_entropy_min = 2.8;
  const int kMAs = 1600;
  struct Filtered {
    std::vector<int> kept;  // indexes of the MAs kept, in list order
    std::vector<std::vector<float>> stats;
    std::string warnings;
    std::size_t live = 0;
  };
  auto filtered = [&](const TeamRun* run, int threads) {
    std::unique_ptr<feature> g(InitFeature());
    g->min_score = 50;
    TextBuffer text;
    g->diagnostics = {text.open(), nullptr};
    std::vector<MA*> made;
    for (int k = 0; k < kMAs; ++k) {
      MA* ma = k % 4 == 3 ? make_MA(*g, 24, 0, 39, 9, {{24, 0, 8}}, 60)
                          : make_MA(*g, 0, 0, 24, 24, {{0, 0, 24}}, k % 4 == 1 ? 50 : 51);
      ma->chunk = k % 4 == 2 ? 1 : k % 4 == 3 ? 2 : 0;
      made.push_back(ma);
      append_MA(*g, ma);
    }
    if (run != nullptr) {
      filter_MA_list(gp, words, *g, first.data(), second.data(), chunkstart, threads, *run);
    } else {
      filter_MA_list(gp, words, *g, first.data(), second.data(), chunkstart);
    }
    Filtered out;
    for (MA* m = g->MA_first; m != nullptr; m = m->next) {
      out.kept.push_back(static_cast<int>(std::find(made.begin(), made.end(), m) - made.begin()));
      out.stats.push_back({static_cast<float>(m->transitions), static_cast<float>(m->transversions),
                           static_cast<float>(m->gap_columns), m->entropy, m->mutual_information});
      if (m->next == nullptr) {
        EXPECT_EQ(m, g->MA_last);
      }
    }
    out.warnings = std::string(text.text());
    out.live = g->ma_pool.live();
    for (MA* m = g->MA_first; m != nullptr;) {
      MA* next = m->next;
      FreeMA(*g, m);
      m = next;
    }
    return out;
  };
  const Filtered serial = filtered(nullptr, 1);
  ASSERT_EQ(serial.kept.size(), static_cast<std::size_t>(kMAs / 4));
  ASSERT_NE(serial.warnings.find("right_alignment_SG_stats_Border() 1"), std::string::npos);
  for (const NamedTeamRun& team : team_runs()) {
    for (const int threads : {2, 5}) {
      SCOPED_TRACE(testing::Message() << team.name << ", " << threads << " threads");
      const Filtered on_threads = filtered(&team.run, threads);
      EXPECT_EQ(on_threads.kept, serial.kept);
      EXPECT_EQ(on_threads.stats, serial.stats);
      EXPECT_EQ(on_threads.warnings, serial.warnings);
      EXPECT_EQ(on_threads.live, serial.live);
    }
  }
}

TEST_F(AlignmentStats, ScoreEqualToMinScoreIsDroppedUntouched) {
  const auto s = encode("ACGTTGCAGGATCCTAAGCTTACG");
  MA* ma = make_MA(*f, 0, 0, 24, 24, {{0, 0, 24}}, 40);
  ma->transitions = 9;
  f->min_score = 40;
  EXPECT_TRUE(compute_MA_stats(gp, words, *f, *ma, s.data(), s.data()));
  EXPECT_EQ(ma->transitions, 9);
  f->min_score = 39;
  gp.gp_entropy_min = 0;
  EXPECT_FALSE(compute_MA_stats(gp, words, *f, *ma, s.data(), s.data()));
  EXPECT_EQ(ma->transitions, 0);
  FreeMA(*f, ma);
}

// A right piece whose lengths differ by more than delta + 1 has its far end
// outside the band: one warning, the piece is abandoned, the run goes on.
TEST_F(AlignmentStats, FarEndOutsideTheBandWarnsOnce) {
  const auto s1 = encode("ACGTACGTTTTTTTA");
  const auto s2 = encode("ACGTACGTA");
  MA* ma = make_MA(*f, 0, 0, 15, 9, {{0, 0, 8}});
  gp.gp_entropy_min = 0;
  ::testing::internal::CaptureStderr();
  compute_MA_stats(gp, words, *f, *ma, s1.data(), s2.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "* Warning : \"right_alignment_SG_stats_Border() 1\" \n");
  FreeMA(*f, ma);

  // The left piece names itself.
  const auto t1 = encode("ATTTTTTTACGTACGT");
  const auto t2 = encode("AACGTACGT");
  ma = make_MA(*f, 0, 0, 16, 9, {{8, 1, 8}});
  ::testing::internal::CaptureStderr();
  compute_MA_stats(gp, words, *f, *ma, t1.data(), t2.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "* Warning : \"left_alignment_SG_stats_Border() 1\" \n");
  FreeMA(*f, ma);
}

}  // namespace
}  // namespace zelk::test
