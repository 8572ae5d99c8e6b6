// The PSL block columns of hand-built MAs, and the agreement of the three
// readings of one alignment: the statistics' counts, the alignment text and
// the PSL blocks.
#include "align/psl_blocks.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/alignment_display.hpp"
#include "align/alignment_stats.hpp"
#include "align/traced_fixture.hpp"

namespace zelk::test {
namespace {

struct Fields {
  std::string count, sizes, starts1, starts2;
};

class PslBlocks : public ::testing::Test {
 protected:
  std::unique_ptr<feature> f{InitFeature()};
  Parameters gp = scoring();

  Fields fields(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                const MA& ma, int offset = 0) {
    auto one = [&](int selector) {
      return capture_stream([&](std::FILE* out) {
        psl_blocks_MA(gp, out, stderr, a.data(), b.data(), offset, ma, selector);
      });
    };
    return {one(4), one(3), one(1), one(2)};
  }
};

void expect_fields(const Fields& got, const Fields& want) {
  EXPECT_EQ(got.count, want.count);
  EXPECT_EQ(got.sizes, want.sizes);
  EXPECT_EQ(got.starts1, want.starts1);
  EXPECT_EQ(got.starts2, want.starts2);
}

TEST_F(PslBlocks, BlocksOfHandBuiltAlignments) {
  struct Case {
    const char* name;
    const char* s1;
    const char* s2;
    int open, extend;
    int left1, left2, right1, right2;
    std::vector<TupleAt> tuples;
    Fields want;
  };
  const Case kCases[] = {
      // GG against gaps, then A/G, between two tuples of 8.
      {"two_gaps_then_substitution",
       "ACGTTGCAATTGACCGA",
       "ACGTTGCAGGGTTGACCGA",
       -16,
       -4,
       0,
       0,
       17,
       19,
       {{0, 0, 8}, {9, 11, 8}},
       {"2", "8,9,", "0,8,", "0,10,"}},
      // Left piece A/A, -/G, C/C; a tuple; right piece C/C, T/-, A/A.
      {"left_and_right_pieces",
       "TACGGTCATGCAACTAG",
       "TAGCGGTCATGCAACAG",
       -16,
       -4,
       1,
       1,
       16,
       16,
       {{3, 4, 10}},
       {"3", "1,12,1,", "1,2,15,", "1,3,15,"}},
      {"no_gap",
       "TTTACGTACGTAC",
       "GGGGGACGTACGTAC",
       -16,
       -4,
       3,
       5,
       13,
       15,
       {{3, 5, 10}},
       {"1", "10,", "3,", "5,"}},
      {"two_base_gap_in_second",
       "ACGTACGT",
       "ACGTGGACGT",
       -16,
       -4,
       0,
       0,
       8,
       10,
       {{0, 0, 4}, {4, 6, 4}},
       {"2", "4,4,", "0,4,", "0,6,"}},
      // A/C between two tuples stays inside one block.
      {"substitution_does_not_split",
       "ACGTAACGT",
       "ACGTCACGT",
       -16,
       -4,
       0,
       0,
       9,
       9,
       {{0, 0, 4}, {5, 5, 4}},
       {"1", "9,", "0,", "0,"}},
      // With -G -2,-1, A against C is cheaper as A against a gap followed at
      // once by C against a gap (-3 < -4): one block ends, the switch of side
      // ends nothing more.
      {"gap_switching_sides",
       "ACGTAACGT",
       "ACGTCACGT",
       -2,
       -1,
       0,
       0,
       9,
       9,
       {{0, 0, 4}, {5, 5, 4}},
       {"2", "4,4,", "0,5,", "0,5,"}},
      // With -G -2,-4, AC against TG is two substitutions (origin G = +2).
      {"cheap_opening",
       "ACGTACTACGT",
       "ACGTTGTACGT",
       -2,
       -4,
       0,
       0,
       11,
       11,
       {{0, 0, 4}, {6, 6, 5}},
       {"1", "11,", "0,", "0,"}},
      // With -G -4,-10 the origin's G (+6) makes G exceed H at the MA's end
      // (G/G, -/A, T/T, -/T would score 8 against 2): the right piece still
      // ends on the aligned T/T that the extension found, after AT against
      // gaps, so that the last block ends at the region's end.
      {"right_piece_ends_aligned",
       "ACGTACGT",
       "ACGTACGATT",
       -4,
       -10,
       0,
       0,
       8,
       10,
       {{0, 0, 6}},
       {"2", "7,1,", "0,7,", "0,9,"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gp = scoring(c.open, c.extend, 2);
    const auto a = encode(c.s1);
    const auto b = encode(c.s2);
    MA* ma = make_MA(*f, c.left1, c.left2, c.right1, c.right2, c.tuples);
    expect_fields(fields(a, b, *ma), c.want);
    FreeMA(*f, ma);
  }
}

TEST_F(PslBlocks, SwitchingGapCountsOneOpeningAndTheOffsetMovesQueryStarts) {
  gp = scoring(-2, -1, 2);
  const auto a = encode("ACGTAACGT");
  const auto b = encode("ACGTCACGT");
  MA* ma = make_MA(*f, 0, 0, 9, 9, {{0, 0, 4}, {5, 5, 4}});
  DirectTable<double> words(64, 64);
  gp.gp_entropy_min = 0;
  compute_MA_stats(gp, words, *f, *ma, a.data(), b.data());
  EXPECT_EQ(ma->gap_columns, 2);
  EXPECT_EQ(ma->gap_bases1, 1);
  EXPECT_EQ(ma->gap_bases2, 1);
  EXPECT_EQ(ma->gap_opens1, 1);
  EXPECT_EQ(ma->gap_opens2, 0);
  expect_fields(fields(a, b, *ma, 100), {"2", "4,4,", "100,105,", "0,5,"});
  FreeMA(*f, ma);
}

TEST_F(PslBlocks, FarEndOutsideTheBandWarnsWithThePslNames) {
  auto warnings = [&](const char* s1, const char* s2, const MA& ma) {
    const auto a = encode(s1);
    const auto b = encode(s2);
    ::testing::internal::CaptureStderr();
    capture_stream(
        [&](std::FILE* out) { psl_blocks_MA(gp, out, stderr, a.data(), b.data(), 0, ma, 3); });
    return ::testing::internal::GetCapturedStderr();
  };
  MA* ma = make_MA(*f, 0, 0, 15, 9, {{0, 0, 8}});
  EXPECT_EQ(warnings("ACGTACGTTTTTTTA", "ACGTACGTA", *ma),
            "* Warning : \"right_alignment_SG_PSL_Border() 1\" \n");
  FreeMA(*f, ma);
  ma = make_MA(*f, 0, 0, 16, 9, {{8, 1, 8}});
  EXPECT_EQ(warnings("ATTTTTTTACGTACGT", "AACGTACGT", *ma),
            "* Warning : \"left_alignment_SG_PSL_Border() 1\" \n");
  FreeMA(*f, ma);
}

// ---------------------------------------------------------------------------
// One alignment, three readings. Random pairs of related sequences (a fixed
// seed) give MAs with left, between and right pieces; the alignment text is
// read back column by column, and the counts and blocks derived from it must
// equal those of the statistics and of the PSL fields.

struct Related {
  std::string s1, s2;
  int left1 = 0, left2 = 0, right1 = 0, right2 = 0;
  std::vector<TupleAt> tuples;
};

Related make_related(std::mt19937& rng) {
  const char* bases = "ACGT";
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  Related r;
  struct Column {
    int u, w;  // -1 on the side of a gap
  };
  std::vector<Column> columns;
  const int n = 120 + pick(80);
  for (int k = 0; k < n; ++k) {
    const int roll = pick(100);
    const char x = bases[pick(4)];
    if (roll < 3 && !columns.empty()) {  // first-sequence base against a gap
      columns.push_back({static_cast<int>(r.s1.size()), -1});
      r.s1 += x;
    } else if (roll < 6 && !columns.empty()) {  // second-sequence base against a gap
      columns.push_back({-1, static_cast<int>(r.s2.size())});
      r.s2 += x;
    } else {
      columns.push_back({static_cast<int>(r.s1.size()), static_cast<int>(r.s2.size())});
      r.s1 += x;
      r.s2 += roll < 14 ? bases[(pick(3) + 1 +
                                 (x == 'A'   ? 0
                                  : x == 'C' ? 1
                                  : x == 'G' ? 2
                                             : 3)) %
                                4]
                        : x;
    }
  }
  while (columns.back().u < 0 || columns.back().w < 0) columns.pop_back();
  r.left1 = columns.front().u;
  r.left2 = columns.front().w;
  r.right1 = columns.back().u + 1;
  r.right2 = columns.back().w + 1;
  // Tuples: the inner parts of ungapped runs of at least 10 columns, not
  // touching the MA's ends.
  std::size_t k = 1;
  while (k + 1 < columns.size()) {
    std::size_t e = k;
    while (e + 1 < columns.size() && columns[e].u >= 0 && columns[e].w >= 0) ++e;
    if (e - k >= 10)
      r.tuples.push_back({columns[k + 2].u, columns[k + 2].w, static_cast<int>(e - k) - 4});
    k = e + 1;
  }
  return r;
}

struct TextReading {
  int m1[3] = {0, 0, 0}, m2[3] = {0, 0, 0};
  int ts = 0, tv = 0, gap_columns = 0, gap_bases1 = 0, gap_bases2 = 0, gap_runs = 0;
  std::string seq1, seq2;  // without the gap characters
  Fields blocks;
};

TextReading read_text(const std::string& text, int left1, int left2) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string a, mid, b;
  EXPECT_EQ(lines.size() % 6, 0u);
  for (std::size_t k = 0; k + 6 <= lines.size(); k += 6) {
    EXPECT_LE(lines[k + 1].size(), 80u);
    EXPECT_EQ(lines[k + 1].size(), lines[k + 2].size());
    EXPECT_EQ(lines[k + 1].size(), lines[k + 3].size());
    EXPECT_LE(lines[k].size(), lines[k + 1].size());
    EXPECT_LE(lines[k + 4].size(), lines[k + 1].size());
    EXPECT_EQ(lines[k + 5], "");
    a += lines[k + 1];
    mid += lines[k + 2];
    b += lines[k + 3];
  }
  TextReading r;
  int u = left1;
  int w = left2;
  long count = 0, size = 0, start1 = 0, start2 = 0;
  bool in_gap = false;
  std::string sizes, starts1, starts2;
  for (std::size_t c = 0; c < a.size(); ++c) {
    if (a[c] == '-' || b[c] == '-') {
      EXPECT_EQ(mid[c], ' ');
      ++r.gap_columns;
      if (!in_gap) ++r.gap_runs;
      if (size > 0) {
        sizes += std::to_string(size) + ",";
        starts1 += std::to_string(start1) + ",";
        starts2 += std::to_string(start2) + ",";
        ++count;
        size = 0;
      }
      in_gap = true;
      if (a[c] == '-') {
        ++r.gap_bases2;
        r.seq2 += b[c];
        ++w;
      } else {
        ++r.gap_bases1;
        r.seq1 += a[c];
        ++u;
      }
      continue;
    }
    in_gap = false;
    if (size == 0) {
      start1 = u;
      start2 = w;
    }
    ++size;
    if (mid[c] != '|') {
      ++r.m1[u % 3];
      ++r.m2[w % 3];
      ++(mid[c] == ':' ? r.ts : r.tv);
    }
    r.seq1 += a[c];
    r.seq2 += b[c];
    ++u;
    ++w;
  }
  if (size > 0) {
    sizes += std::to_string(size) + ",";
    starts1 += std::to_string(start1) + ",";
    starts2 += std::to_string(start2) + ",";
    ++count;
  }
  r.blocks = {std::to_string(count), sizes, starts1, starts2};
  return r;
}

TEST_F(PslBlocks, StatisticsTextAndBlocksDescribeOneAlignment) {
  std::mt19937 rng(20240611);
  DirectTable<double> words(64, 64);
  const int kCosts[2][2] = {{-16, -4}, {-2, -4}};
  for (const auto& cost : kCosts) {
    gp = scoring(cost[0], cost[1], 6);
    gp.gp_entropy_min = 0;
    for (int round = 0; round < 20; ++round) {
      const Related r = make_related(rng);
      if (r.tuples.empty()) continue;
      SCOPED_TRACE("gap costs " + std::to_string(cost[0]) + "," + std::to_string(cost[1]) + "\n" +
                   r.s1 + "\n" + r.s2);
      const auto a = encode(r.s1);
      const auto b = encode(r.s2);
      MA* ma = make_MA(*f, r.left1, r.left2, r.right1, r.right2, r.tuples);
      ::testing::internal::CaptureStderr();
      compute_MA_stats(gp, words, *f, *ma, a.data(), b.data());
      const std::string text = capture_stream([&](std::FILE* out) {
        display_MA(gp, out, stderr, a.data(), b.data(), *ma, static_cast<int>(a.size()));
      });
      const Fields blocks = fields(a, b, *ma);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

      const TextReading t = read_text(text, r.left1, r.left2);
      EXPECT_EQ(t.seq1, r.s1.substr(r.left1, r.right1 - r.left1));
      EXPECT_EQ(t.seq2, r.s2.substr(r.left2, r.right2 - r.left2));
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ma->mutations1[k], t.m1[k]);
        EXPECT_EQ(ma->mutations2[k], t.m2[k]);
      }
      EXPECT_EQ(ma->transitions, t.ts);
      EXPECT_EQ(ma->transversions, t.tv);
      EXPECT_EQ(ma->gap_columns, t.gap_columns);
      EXPECT_EQ(ma->gap_bases1, t.gap_bases1);
      EXPECT_EQ(ma->gap_bases2, t.gap_bases2);
      EXPECT_EQ(ma->gap_opens1 + ma->gap_opens2, t.gap_runs);
      expect_fields(blocks, t.blocks);
      FreeMA(*f, ma);
    }
  }
}

}  // namespace
}  // namespace zelk::test
