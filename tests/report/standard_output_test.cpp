// The standard formats and the PSL counts on two hand-made MAs with real
// tuples, so that their columns are traced: a forward one with lowercase
// letters, an N against an N and a substitution, and a reverse one. With
// lambda = ln 2 and K = 1 the bit score is the score and the E-value
// m x n / 2^score (m = 12, n = 24).
//
//   q1 (12 bp)  aCGTNCGTAAGG      reverse complement  CCTTACGNACGt
//   s1 (14 bp)  TTACGTNCgTATCC    s2 (10 bp)          GGCCTTACGG
//   X: forward, q1 [0, 10) against s1 [2, 12), one tuple, score 20
//   Y: reverse, the reverse complement [0, 6) (q1 [6, 12) forward) against
//      s2 [2, 8), one tuple, score 12
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>

#include "core/nucleotide_code.hpp"
#include "report/blast6_output.hpp"
#include "report/output_fixture.hpp"

namespace zelk {
namespace {

std::vector<std::uint8_t> codes(const std::string& letters) {
  std::vector<std::uint8_t> out;
  for (char c : letters) {
    out.push_back(static_cast<std::uint8_t>(std::string(code_letter).find(c)));
  }
  return out;
}

struct TracedFixture {
  Parameters gp;
  RunState gv;
  std::deque<MA> mas;
  std::deque<tuple> tuples;

  TracedFixture() {
    gp.gp_lambda = std::log(2.0);
    gp.gp_k = 1.0;
    gp.gp_command_line = "zelk -d sam q.fa s.fa";
    SequenceData& s1 = gv.file1;
    s1.data = codes("aCGTNCGTAAGG");
    s1.size = 12;
    s1.nbchunks = 1;
    s1.chunkname = {"q1_first"};
    s1.chunkword = {"q1"};
    s1.chunksize = {12};
    s1.chunkstart = {0};
    SequenceData& s2 = gv.file2;
    s2.data = codes("TTACGTNCgTATCCGGCCTTACGG");
    s2.size = 24;
    s2.nbchunks = 2;
    s2.chunkname = {"s1", "s2"};
    s2.chunkword = {"s1", "s2"};
    s2.chunksize = {14, 10};
    s2.chunkstart = {0, 14};
    gv.seq1 = &gv.file1;
    gv.seq2 = &gv.file2;
    gv.gv_data_rev = codes("CCTTACGNACGt");
    add(0, 0, 10, 2, 12, 20);
    add(1, 0, 6, 2, 8, 12);
  }

  // One ungapped tuple over the whole MA.
  void add(int reverse, int left1, int right1, int left2, int right2, int score) {
    tuple& t = tuples.emplace_back();
    t.end = right2;
    t.diag = left2 - left1;
    t.size = right2 - left2;
    test::add_ma(mas, 0, reverse, reverse, left1, right1, left2, right2, score)->tuples = &t;
  }

  std::string run(int mode) {
    gp.gp_display = mode;
    return test::output_text(gp, gv, &mas.front());
  }
};

TEST(StandardOutput, EveryFormatOfTwoTracedAlignments) {
  const struct {
    int mode;
    std::string text;
  } kCases[] = {
      {kDisplaySam,
       "@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:s1\tLN:14\n@SQ\tSN:s2\tLN:10\n"
       "@PG\tID:zelk\tPN:zelk\tVN:1.14\tCL:zelk -d sam q.fa s.fa\n"
       // N against N is no match ('X', counted in NM), lowercase matches.
       "q1\t0\ts1\t3\t255\t4=1X4=1X2H\t*\t0\t0\tACGTNCGTAA\t*\tNM:i:2\tAS:i:20\tZE:f:0.000275\n"
       // The read is the reverse complement: no clip before, 6 after.
       "q1\t16\ts2\t3\t255\t6=6H\t*\t0\t0\tCCTTAC\t*\tNM:i:0\tAS:i:12\tZE:f:0.0703\n"},
      {kDisplayPaf,
       "q1\t12\t0\t10\t+\ts1\t14\t2\t12\t8\t10\t255\tNM:i:2\tAS:i:20\tZE:f:0.000275\t"
       "cg:Z:4=1X4=1X\n"
       "q1\t12\t6\t12\t-\ts2\t10\t2\t8\t6\t6\t255\tNM:i:0\tAS:i:12\tZE:f:0.0703\tcg:Z:6=\n"},
      {kDisplayBlast6,
       "q1\ts1\t80.000\t10\t2\t0\t1\t10\t3\t12\t2.75e-04\t20.0\n"
       "q1\ts2\t100.000\t6\t0\t0\t7\t12\t8\t3\t0.070\t12.0\n"},
      {kDisplayMaf,
       "##maf version=1\n\n"
       "a score=20 E=0.000275\ns s1 2 10 + 14 ACGTNCgTAT\ns q1 0 10 + 12 aCGTNCGTAA\n\n"
       "a score=12 E=0.0703\ns s2 2 6 + 10 CCTTAC\ns q1 0 6 - 12 CCTTAC\n\n"},
      {kDisplayBed12,
       "q1\t0\t10\ts1:3-12\t800\t+\t0\t10\t0\t1\t10,\t0,\n"
       "q1\t6\t12\ts2:3-8\t1000\t-\t6\t12\t0\t1\t6,\t0,\n"},
      // matches + mismatches + repeat matches + N = 6 + 1 + 2 + 1 = 10, the
      // block size; the names of zelk's own modes keep the whole header.
      {kDisplayPsl,
       "track name=\"q1_first\" description=\"empty\"\n"
       "6\t1\t2\t1\t0\t0\t0\t0\t+\tq1_first\t12\t0\t10\ts1\t14\t2\t12\t1\t10,\t0,\t2,\n"
       "6\t0\t0\t0\t0\t0\t0\t0\t-\tq1_first\t12\t6\t12\ts2\t10\t2\t8\t1\t6,\t0,\t2,\n"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(kDisplayNames[k.mode]);
    TracedFixture fx;
    EXPECT_EQ(fx.run(k.mode), k.text);
  }
}

TEST(StandardOutput, EmptyResultsWriteOnlyTheHeaders) {
  TracedFixture fx;
  fx.gp.gp_output_limit = 0;
  EXPECT_EQ(fx.run(kDisplayMaf), "##maf version=1\n\n");
  EXPECT_EQ(fx.run(kDisplaySam).rfind("@HD\tVN:1.6\tSO:unsorted\n@SQ\tSN:s1\tLN:14\n", 0), 0u);
  for (int mode : {kDisplayPaf, kDisplayBlast6, kDisplayBed12}) EXPECT_EQ(fx.run(mode), "");
}

// The ranges of BLAST's tabular E-values and bit scores (as blastn 2.12
// prints them).
TEST(StandardOutput, BlastNumbersAsBlastPrintsThem) {
  const struct {
    double value;
    const char* evalue;
    const char* bitscore;
  } kCases[] = {
      {0, "0.0", "0.0"},
      {1e-181, "0.0", "0.0"},
      {9.98265e-143, "9.98e-143", "0.0"},
      {2.02e-05, "2.02e-05", "0.0"},
      {0.001, "0.001", "0.0"},
      {0.16, "0.16", "0.2"},
      {2.04, "2.0", "2.0"},
      {26.3, "26", "26.3"},
      {99.95, "100", "99"},
      {499.716, "500", "499"},
      {1014.93, "1015", "1014"},
      {123456.0, "123456", "1.235e+05"},
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(blast_evalue_text(k.value), k.evalue);
    EXPECT_EQ(blast_bitscore_text(k.value), k.bitscore);
  }
}

}  // namespace
}  // namespace zelk
