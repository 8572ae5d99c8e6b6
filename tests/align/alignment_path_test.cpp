// The column runs of hand-built MAs: a traced gap between two tuples, and
// the MAs whose pieces would skip letters or step back over them, which the
// path still covers once, from (left1, left2) to (right1, right2).
#include "align/alignment_path.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "align/traced_fixture.hpp"

namespace zelk::test {
namespace {

// "8M2D8M": the kinds as M (aligned), I (first only) and D (second only).
std::string runs_text(const AlignmentPath& path) {
  std::string text;
  for (const ColumnRun& r : path.runs) {
    text += std::to_string(r.length);
    text += r.kind == ColumnKind::kAligned ? 'M' : r.kind == ColumnKind::kFirstOnly ? 'I' : 'D';
  }
  return text;
}

TEST(AlignmentPath, CoversEachRegionOnce) {
  struct Case {
    const char* name;
    const char* s1;
    const char* s2;
    int left1, left2, right1, right2;
    std::vector<TupleAt> tuples;
    const char* runs;
  };
  const Case kCases[] = {
      // The piece between the tuples is traced: GG against gaps.
      {"traced_gap",
       "ACGTTGCAATTGACCGA",
       "ACGTTGCAGGGTTGACCGA",
       0,
       0,
       17,
       19,
       {{0, 0, 8}, {9, 11, 8}},
       "8M2D9M"},
      // Overlapping tuples: the columns already placed are not repeated.
      {"overlapping_tuples",
       "ACGTACGTACGTACGTAC",
       "ACGTACGTACGTACGTAC",
       0,
       0,
       18,
       18,
       {{0, 0, 10}, {8, 8, 10}},
       "18M"},
      // A region that ends inside the last tuple on the first sequence only.
      {"region_ends_inside_a_tuple",
       "ACGTACGTAC",
       "ACGTACGTACGTA",
       0,
       0,
       8,
       13,
       {{0, 0, 10}},
       "8M5D"},
      // Letters past the last tuple on one side only (no right piece).
      {"letters_left_on_one_side",
       "ACGTACGTACGG",
       "ACGTACGTAC",
       0,
       0,
       12,
       10,
       {{0, 0, 10}},
       "10M2I"},
  };
  std::unique_ptr<feature> f{InitFeature()};
  const Parameters gp = scoring();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> a = encode(c.s1);
    const std::vector<std::uint8_t> b = encode(c.s2);
    const MA* ma = make_MA(*f, c.left1, c.left2, c.right1, c.right2, c.tuples);
    const AlignmentPath path = alignment_path(gp, a.data(), b.data(), *ma, stderr);
    EXPECT_EQ(runs_text(path), c.runs);
    long u = path.start1, w = path.start2;
    for_each_column(path, [&](ColumnKind kind, long, long) {
      if (kind != ColumnKind::kSecondOnly) ++u;
      if (kind != ColumnKind::kFirstOnly) ++w;
    });
    EXPECT_EQ(u, c.right1);
    EXPECT_EQ(w, c.right2);
  }
}

TEST(AlignmentPath, CountsMatchesMismatchesNAndGaps) {
  // a/A matches (lowercase), N/N is an N column, T/G a mismatch, then a gap
  // of two second-sequence letters and one of a first-sequence letter.
  const std::vector<std::uint8_t> a = encode("aCNTG");
  const std::vector<std::uint8_t> b = encode("ACNGTT");
  AlignmentPath path;
  path.runs = {
      {ColumnKind::kAligned, 4}, {ColumnKind::kSecondOnly, 2}, {ColumnKind::kFirstOnly, 1}};
  const PathCounts c = count_path(path, a.data(), b.data());
  EXPECT_EQ(c.columns, 7);
  EXPECT_EQ(c.matches, 2);
  EXPECT_EQ(c.lowercase_matches, 1);
  EXPECT_EQ(c.mismatches, 1);
  EXPECT_EQ(c.n_columns, 1);
  EXPECT_EQ(c.second_gap_bases, 2);
  EXPECT_EQ(c.first_gap_bases, 1);
  EXPECT_EQ(c.gap_openings, 2);  // a gap that switches sides opens twice, as BLAST counts
  EXPECT_EQ(c.edit_distance(), 5);
}

}  // namespace
}  // namespace zelk::test
