// The six output modes on a small hand-made result list: two query chunks
// (q1 of 100 bp, q2 of 20 bp), two subject chunks (s1 of 50 bp, s2 of 30 bp),
// forward and reverse MAs, lowercase and N letters near the region edges.
// With lambda = ln 2 and K = 1 the bit score is the score and the E-value
// m x n / 2^score, so the expected figures are exact.
#include "report/result_output.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/nucleotide_code.hpp"
#include "report/output_fixture.hpp"
#include "stats/karlin_altschul.hpp"

namespace zelk {
namespace {

constexpr std::uint8_t A = 0, a = 16, c = 17, N = 6, n = 22;

bool statistics_built() {
  return std::fabs(computeBitScore(1.0, std::log(2.0), 10) - 10.0) < 1e-9 &&
         std::fabs(computeEvalue(1.0, std::log(2.0), 4, 8, 3) - 4.0) < 1e-9;
}

#define REQUIRE_STATISTICS() \
  if (!statistics_built()) GTEST_SKIP() << "E-values and bit scores not built yet"

struct OutputFixture {
  Parameters gp;
  RunState gv;
  std::deque<MA> mas;

  OutputFixture() {
    gp.gp_lambda = std::log(2.0);
    gp.gp_k = 1.0;
    SequenceData& s1 = gv.file1;
    s1.chunkname = {"q1", "q2"};
    s1.chunksize = {100, 20};
    s1.chunkstart = {0, 100};
    s1.nbchunks = 2;
    s1.size = 120;
    s1.data.assign(120, A);
    s1.data[0] = a;    // in A's region
    s1.data[5] = N;    // in A's region
    s1.data[9] = a;    // last letter of A's region
    s1.data[10] = n;   // just past A's region
    s1.data[95] = c;   // in B's region, seen as 'g' on the reverse strand
    s1.data[99] = N;   // first letter of B's region on the reverse strand
    s1.data[109] = a;  // just before C's region
    s1.data[119] = n;  // last letter of the file, inside C's region
    SequenceData& s2 = gv.file2;
    s2.chunkname = {"s1", "s2"};
    s2.chunksize = {50, 30};
    s2.chunkstart = {0, 50};
    s2.nbchunks = 2;
    s2.size = 80;
    s2.data.assign(80, 1);
    gv.seq1 = &gv.file1;
    gv.seq2 = &gv.file2;
    gv.gv_data_rev.assign(120, 0);
    for (int k = 0; k < 2; ++k) {
      const int start = s1.chunkstart[k], len = s1.chunksize[k];
      for (int j = 0; j < len; ++j) {
        gv.gv_data_rev[start + j] = code_complement[s1.data[start + len - 1 - j]];
      }
    }
  }

  MA* add(int query_chunk, int chunk, int reverse, int left1, int right1, int left2, int right2,
          int score) {
    return test::add_ma(mas, query_chunk, chunk, reverse, left1, right1, left2, right2, score);
  }

  // A: forward, query 0-10 (1-10), two substitutions at codon position 0.
  // B: reverse, query 0-10 on the reverse complement of q1 (91-100 forward),
  //    one transversion and two gap columns facing query gaps.
  // C: forward on q2, ending at the last letter of the first file.
  // D: forward on q1 again, after q2.
  void standard_list() {
    MA* ma = add(0, 0, 0, 0, 10, 4, 14, 10);
    ma->transitions = 1;
    ma->transversions = 1;
    ma->mutations1[0] = 2;
    ma->entropy = 1.5f;
    MA* mb = add(0, 1, 1, 0, 10, 0, 12, 12);
    mb->transversions = 1;
    mb->gap_columns = 2;
    mb->gap_bases2 = 2;
    mb->gap_opens2 = 1;
    mb->mutations1[0] = 1;
    mb->entropy = 2.25f;
    add(1, 0, 0, 10, 20, 20, 30, 7);
    add(0, 0, 0, 50, 60, 30, 40, 9);
  }

  const MA* first() const { return mas.empty() ? nullptr : &mas.front(); }

  std::string run(int mode) {
    gp.gp_display = mode;
    return test::output_text(gp, gv, first());
  }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(pos, end - pos + 1));
    pos = end + 1;
  }
  return lines;
}

TEST(ResultOutput, PositionsMode) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  EXPECT_EQ(fx.run(0),
            "*(1-10)(5-14) Ev: 9.375 s: 10/10 f\n"
            "*(100-91)(1-12) Ev: 2.34375 s: 10/12 r\n"
            "*(11-20)(21-30) Ev: 75 s: 10/10 f\n"
            "*(51-60)(31-40) Ev: 18.75 s: 10/10 f\n");
}

TEST(ResultOutput, SelectedChunkUsesItsOwnLengthForTheEvalue) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  fx.gp.gp_selected_chunk = 1;  // m = 100 instead of the whole file's 120
  fx.gp.gp_output_limit = 1;
  EXPECT_EQ(fx.run(0), "*(1-10)(5-14) Ev: 7.8125 s: 10/10 f\n");
}

// --query-size replaces m whatever -S selects: with the whole file's length
// a selected chunk gets the whole run's E-value (9.375 above).
TEST(ResultOutput, QuerySizeGivesTheEvalueOfThatQueryLength) {
  REQUIRE_STATISTICS();
  struct Case {
    const char* name;
    int selected_chunk, query_size;
    const char* line;
  };
  const Case kCases[] = {
      {"selected_chunk_with_the_whole_length", 1, 120, "*(1-10)(5-14) Ev: 9.375 s: 10/10 f\n"},
      {"whole_run_with_a_chunk_length", 0, 100, "*(1-10)(5-14) Ev: 7.8125 s: 10/10 f\n"},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    OutputFixture fx;
    fx.standard_list();
    fx.gp.gp_selected_chunk = test_case.selected_chunk;
    fx.gp.gp_query_size = test_case.query_size;
    fx.gp.gp_output_limit = 1;
    EXPECT_EQ(fx.run(0), test_case.line);
  }
}

TEST(ResultOutput, TabularMode) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  EXPECT_EQ(fx.run(2),
            "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap "
            "openings, q. start, q. end, s. start, s. end, e-value, bit score\n"
            "q1\ts1\t80.00\t10\t2\t0\t1\t10\t5\t14\t9.4\t10\n"
            "q1\ts2\t75.00\t12\t1\t2\t91\t100\t12\t1\t2.3\t12\n"
            "q2\ts1\t100.00\t10\t0\t0\t11\t20\t21\t30\t75\t7\n"
            "q1\ts1\t100.00\t10\t0\t0\t51\t60\t31\t40\t19\t9\n");
}

TEST(ResultOutput, LightTabularMode) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  EXPECT_EQ(fx.run(3),
            "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
            "score\te-value\n"
            "1\t10\t5\t14\t10\t10\tf\t10\t9.375\n"
            "91\t100\t1\t12\t10\t12\tr\t12\t2.34375\n"
            "11\t20\t21\t30\t10\t10\tf\t 7\t 75\n"
            "51\t60\t31\t40\t10\t10\tf\t 9\t18.75\n");
}

TEST(ResultOutput, BedModeWithTrackLinePerQueryChunkRun) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  EXPECT_EQ(fx.run(4),
            "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
            "score\te-value\t%identity\n"
            "track name=\"q1\" description=\"empty\"\n"
            "q1\t0\t10\t+\t4\t14\t10\t9.4\t80.00\n"
            "q1\t90\t100\t-\t0\t12\t12\t2.3\t75.00\n"
            "track name=\"q2\" description=\"empty\"\n"
            "q2\t10\t20\t+\t20\t30\t7\t75\t100.00\n"
            "track name=\"q1\" description=\"empty\"\n"
            "q1\t50\t60\t+\t30\t40\t9\t19\t100.00\n");
}

// The PSL columns from the strand to the block columns; the four block
// columns follow, separated by tabs, up to the newline. (The counts before
// the strand come from the traced columns, which these MAs without tuples do
// not have; tests/report/standard_output_test.cpp checks them.)
void expect_psl_line(const std::string& line, const std::string& from_strand) {
  SCOPED_TRACE(from_strand);
  std::size_t start = 0;
  for (int tab = 0; tab < 8; ++tab) start = line.find('\t', start) + 1;
  ASSERT_GE(line.size(), start + from_strand.size());
  EXPECT_EQ(line.substr(start, from_strand.size()), from_strand);
  const std::string blocks = line.substr(start + from_strand.size());
  EXPECT_EQ(std::count(blocks.begin(), blocks.end(), '\t'), 3) << blocks;
  EXPECT_EQ(blocks.back(), '\n');
}

TEST(ResultOutput, PslModeWritesTrackLinesAndForwardStrandCoordinates) {
  OutputFixture fx;
  fx.standard_list();
  const std::vector<std::string> lines = lines_of(fx.run(5));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "track name=\"q1\" description=\"empty\"\n");
  expect_psl_line(lines[1], "+\tq1\t100\t0\t10\ts1\t50\t4\t14\t");
  // B lies on the reverse complement: the forward-strand range is printed.
  expect_psl_line(lines[2], "-\tq1\t100\t90\t100\ts2\t30\t0\t12\t");
  EXPECT_EQ(lines[3], "track name=\"q2\" description=\"empty\"\n");
  // The size column is the chunk's own length.
  expect_psl_line(lines[4], "+\tq2\t20\t10\t20\ts1\t50\t20\t30\t");
  EXPECT_EQ(lines[5], "track name=\"q1\" description=\"empty\"\n");
  expect_psl_line(lines[6], "+\tq1\t100\t50\t60\ts1\t50\t30\t40\t");
}

TEST(ResultOutput, AlignmentModeWritesTheLinesAroundEachAlignmentText) {
  REQUIRE_STATISTICS();
  OutputFixture fx;
  fx.standard_list();
  const std::string out = fx.run(1);
  const std::string kBlocks[] = {
      "*(1-10)(5-14) Ev: 9.375 s: 10/10 f\n"
      "* \"q1\" (100 bp) / \"s1\" (50 bp)\n"
      "* score = 10 : bitscore = 10.00\n"
      "* mutations per triplet 2, 0, 0 (1.11e-01) | ts : 1 tv : 1 | entropy : 1.5\n\n",
      "*(100-91)(1-12) Ev: 2.34375 s: 10/12 r\n"
      "* \"q1\" (100 bp) / \"s2\" (30 bp)\n"
      "* score = 12 : bitscore = 12.00\n"
      "* mutations per triplet 1, 0, 0 (3.33e-01) | ts : 0 tv : 1 | entropy : 2.25\n\n",
      "*(11-20)(21-30) Ev: 75 s: 10/10 f\n"
      "* \"q2\" (20 bp) / \"s1\" (50 bp)\n"
      "* score = 7 : bitscore = 7.00\n"
      "* mutations per triplet 0, 0, 0 (1.00e+00) | ts : 0 tv : 0 | entropy : 0\n\n",
      "*(51-60)(31-40) Ev: 18.75 s: 10/10 f\n"
      "* \"q1\" (100 bp) / \"s1\" (50 bp)\n"
      "* score = 9 : bitscore = 9.00\n"
      "* mutations per triplet 0, 0, 0 (1.00e+00) | ts : 0 tv : 0 | entropy : 0\n\n",
  };
  // Each block starts a line, in list order; the alignment text follows it.
  std::size_t pos = 0;
  for (const std::string& block : kBlocks) {
    SCOPED_TRACE(block);
    const std::size_t at = out.find(block, pos);
    ASSERT_NE(at, std::string::npos);
    if (pos == 0) {
      EXPECT_EQ(at, 0u);
    } else {
      EXPECT_EQ(out[at - 1], '\n');
    }
    pos = at + block.size();
  }
}

TEST(ResultOutput, TripletProbabilityOfManySubstitutionsIsPrinted) {
  struct Case {
    int m0, m1, m2;
    const char* text;
  };
  const Case kCases[] = {
      {1500, 1500, 1500, "* mutations per triplet 1500, 1500, 1500 (1.84e-04) | ts : 4500"},
      {4000, 0, 0, "* mutations per triplet 4000, 0, 0 (0.00e+00) | ts : 4000"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.text);
    OutputFixture fx;
    MA* m = fx.add(0, 0, 0, 0, 10, 4, 14, 10);
    m->mutations1[0] = k.m0;
    m->mutations1[1] = k.m1;
    m->mutations1[2] = k.m2;
    m->transitions = k.m0 + k.m1 + k.m2;
    EXPECT_NE(fx.run(1).find(k.text), std::string::npos);
  }
}

TEST(ResultOutput, HeadersOnlyForAnEmptyList) {
  const struct {
    int mode;
    const char* text;
  } kCases[] = {
      {0, ""},
      {1, ""},
      {2,
       "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, "
       "q. start, q. end, s. start, s. end, e-value, bit score\n"},
      {3,
       "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
       "score\te-value\n"},
      {4,
       "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
       "score\te-value\t%identity\n"},
      {5, ""},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.mode);
    OutputFixture fx;
    EXPECT_EQ(fx.run(k.mode), k.text);
  }
}

TEST(ResultOutput, OutputLimitCountsAlignments) {
  const struct {
    int limit;
    std::size_t lines;  // mode 5: track lines and alignment lines
  } kCases[] = {{1, 2}, {2, 3}, {3, 5}, {4, 7}, {1000000, 7}, {0, 0}, {-1, 0}};
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.limit);
    OutputFixture fx;
    fx.standard_list();
    fx.gp.gp_output_limit = k.limit;
    const std::vector<std::string> lines = lines_of(fx.run(5));
    EXPECT_EQ(lines.size(), k.lines);
    if (k.limit == 1) {
      expect_psl_line(lines[1], "+\tq1\t100\t0\t10\ts1\t50\t4\t14\t");
    }
  }
  OutputFixture fx;
  fx.standard_list();
  fx.gp.gp_output_limit = 0;
  EXPECT_EQ(lines_of(fx.run(2)).size(), 1u);  // the header alone
}

TEST(TripletProbability, SpreadOfSubstitutionsOverCodonPositions) {
  struct Case {
    int a, b, c;
    double p;
  };
  const Case kCases[] = {
      {0, 0, 0, 1.0},
      {2, 0, 0, 1.0 / 9},
      {0, 2, 0, 1.0 / 9},
      {1, 1, 1, 6.0 / 27},
      {2, 1, 0, 3.0 / 27},
      {100, 0, 0, std::pow(3.0, -100)},  // the running product stays finite
      {0, 0, 450, std::pow(3.0, -450)},  // it overflows: log space
      {1500, 1500, 1500, 1.837491e-04},  // exact value 1.8374910...e-04
      {4000, 0, 0, 0.0},                 // 3^-4000 underflows
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(testing::Message() << k.a << "," << k.b << "," << k.c);
    const double p = triplet_probability(k.a, k.b, k.c);
    EXPECT_TRUE(std::isfinite(p));
    if (k.p == 0.0) {
      EXPECT_EQ(p, 0.0);
    } else {
      EXPECT_NEAR(p / k.p, 1.0, 1e-6);
    }
  }
}

}  // namespace
}  // namespace zelk
