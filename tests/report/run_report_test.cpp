// The run header and run report, compared whole with hand-written text, on
// run states built by hand; and the masking of their run-time figures.
#include "report/run_report.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "driver/command_line.hpp"
#include "support/run_binary.hpp"

namespace zelk {
namespace {

// Each report or header test builds a ReportFixture, changes a few of its fields, and compares the
// text that run_header or run_report writes with string constants kept here. The writers print to
// a FILE*, so capture gives them a stream in memory and returns what they wrote. The expected text
// is split into blocks (rule, parameters, counters, times, zero block, statistics) that the tests
// join in print order. One changed figure in the fixture can therefore break several tests. The
// MaskTimings tests run mask_timings on hand-written lines, then on the fixture's own report.
const std::string kRule = "\n" + std::string(79, '-') + "\n";

// Runs write on a stream that grows in memory and returns the bytes as a string. Output of any
// length fits, so no buffer size has to be chosen.
template <class Write>
std::string capture(Write write) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  write(f);
  // open_memstream sets buf and len only on a flush or close, so the stream must be closed before
  // they are read.
  std::fclose(f);
  std::string text(buf, len);
  // The stream's buffer comes from malloc and belongs to the caller once the stream is closed. The
  // string above has already copied it.
  std::free(buf);
  return text;
}

// The default costs 5, -4, -3, -4 as a matrix, with the (A, A) cell as the
// composition correction could have left it.
void fill_matrix(Parameters& gp) {
  // The first cell is 4 while the match cost is 5. A header that read its cost line from this
  // matrix would print 4 and fail against kParameterLines.
  const int rows[4][4] = {{4, -4, -3, -4}, {-4, 5, -4, -3}, {-3, -4, 5, -4}, {-4, -3, -4, 5}};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) gp.gp_substitution_matrix[i][j] = rows[i][j];
  }
}

// A run state complete enough to print. gv holds pointers to its own file1 and file2 and to the
// features array beside it, so use a fixture where it was built: a copy's pointers would still
// lead to the first object.
struct ReportFixture {
  Parameters gp;
  RunState gv;
  feature features[4];

  explicit ReportFixture(int nb_files) {
    gp.gp_nb_files = nb_files;
    gp.gp_filenames = {"one.fa", nb_files == 2 ? "two.fa" : ""};
    fill_matrix(gp);
    gp.gp_rho = 135;
    gp.gp_delta = 6;
    gp.gp_lambda = 0.1778679;
    gp.gp_k = 0.16237649;
    SequenceData& s1 = gv.file1;
    s1.nbchunks = 2;
    s1.size = 120;
    // The chunk sizes add up to size, 100 + 20 = 120, and the second chunk starts where the first
    // ends. The sizes differ so that a header for the wrong chunk shows.
    s1.chunksize = {100, 20};
    s1.chunkstart = {0, 100};
    // The header's GC figure is the sum of entries 1 and 2: 0.2 + 0.25 gives 45.00% here, and 0.3
    // + 0.3 gives 60.00% for the second file.
    gv.gv_base_frequencies[0] = {0.3, 0.2, 0.25, 0.25};
    if (nb_files == 2) {
      gv.file2.nbchunks = 3;
      gv.file2.size = 80;
      gv.gv_base_frequencies[1] = {0.2, 0.3, 0.3, 0.2};
      gv.seq2 = &gv.file2;
    } else {
      // With one file the second sequence is the first again: slot 1 repeats its frequencies and
      // seq2 points to file1.
      gv.gv_base_frequencies[1] = gv.gv_base_frequencies[0];
      gv.seq2 = &gv.file1;
    }
    gv.seq1 = &gv.file1;
    // All four slots get a feature, but only the first two are filled below. The other two stay
    // untouched and are the pair that prints as kZeroBlock.
    for (int i = 0; i < 4; ++i) gv.gv_features[i] = &features[i];
    gv.gv_time = 42;

    feature& f = features[0];
    feature& r = features[1];
    f.nb_keys_removed = 3;
    r.nb_keys_removed = 1;
    f.nb_single_hit = 2000000000;  // the total exceeds an int
    r.nb_single_hit = 2000000000;
    f.nb_single_hit_tests = 7;
    r.nb_single_hit_tests = 8;
    f.nb_single_hit_exts = 2;
    r.nb_single_hit_exts = 0;
    f.nb_chains_built = 12;
    // With the 12 of the forward side the total is 1000000011, ten digits, which fills the printed
    // column exactly.
    r.nb_chains_built = 999999999;
    f.nb_align_tested = 11;
    r.nb_align_tested = 6;
    f.nb_align_detected = 10;
    r.nb_align_detected = 5;
    f.nb_grouping_tests = 5;
    r.nb_grouping_tests = 4;
    f.nb_align_linked = 4;
    r.nb_align_linked = 3;
    f.nb_align_postpros = 9;
    r.nb_align_postpros = 2;
    // 10 s in all: 2 s, 2 s, 2 s and 4 s per line.
    f.time_preproc = CLOCKS_PER_SEC * 3 / 2;
    // The two halves, 1.50s and 0.50s, show that fractions of a second are printed, while their
    // total is a round 2.00s.
    r.time_preproc = CLOCKS_PER_SEC / 2;
    f.time_chain = 2 * CLOCKS_PER_SEC;
    f.time_align = CLOCKS_PER_SEC;
    r.time_align = CLOCKS_PER_SEC;
    r.time_postproc = 4 * CLOCKS_PER_SEC;
  }

  std::string header() const {
    return capture([&](std::FILE* f) { run_header(gp, gv, f); });
  }
  std::string report() const {
    return capture([&](std::FILE* f) { run_report(gp, gv, f); });
  }
};

// The fixture sets no seeds, gap costs, x-drop cost or rates, so these lines follow the defaults
// of Parameters and must change with them. In a seed's weight each # counts 2 bits and each @ 1
// bit: the first pattern has 8 and 2, so 16 + 2 = 18. The span is the pattern's length, gaps
// included.
const char* const kParameterLines =
    "* Parameters\n"
    "  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases\n"
    "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases\n"
    " original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4\n"
    "\t 4,-4,-3,-4\n"
    "\t-4, 5,-4,-3\n"
    "\t-3,-4, 5,-4\n"
    "\t-4,-3,-4, 5\n"
    "  gap costs (open,extend) = -16,-4\n"
    "  x-drop cost = 25\n"
    "  mutation rate = 25%\n"
    "  indels rate = 8%\n"
    "  tolerance  = 5%\n";

TEST(RunHeader, OneFileAllChunks) {
  ReportFixture fx(1);
  EXPECT_EQ(fx.header(), kRule +
                             "  DNA file : \"one.fa\", 2 chunk(s), (overall size : 120 bp, GC: "
                             "45.00%)\n" +
                             kParameterLines);
}

// Chunks are numbered from 1 for the user: selecting 2 prints the size of chunksize[1], 20 bp, in
// place of the overall 120. The GC figure is still that of the whole file, 45.00%.
TEST(RunHeader, OneFileSelectedChunk) {
  ReportFixture fx(1);
  fx.gp.gp_selected_chunk = 2;
  EXPECT_EQ(fx.header(), kRule +
                             "  DNA file : \"one.fa\", 2 chunk(s), selected chunk: 2 (size : 20 "
                             "bp, GC: 45.00%)\n" +
                             kParameterLines);
}

// Only the form with two files has the words first and second, and a blank line before the
// parameters.
TEST(RunHeader, TwoFiles) {
  ReportFixture fx(2);
  EXPECT_EQ(fx.header(),
            kRule +
                "  first DNA file : \"one.fa\", 2 chunk(s), (overall size : 120 bp, GC: 45.00%)\n"
                "  second DNA file : \"two.fa\"  3 chunk(s), (overall size : 80 bp,  GC: "
                "60.00%)\n\n" +
                kParameterLines);
}

TEST(RunHeader, SixteenCostsShowTheirFirstRowAsCosts) {
  Parameters gp;
  // The sixteen costs are given row by row. The diagonal 5, 6, 7, 10 has four different values, so
  // a cell printed in the wrong place shows, and 10 fills the two-character column.
  std::vector<std::string> args = {"zelk", "-C",   "5,-4,-3,-4,-4,6,-4,-3,-3,-4,7,-4,-4,-3,-4,10",
                                   "-p",   "##-#", test::data_path("driver_one_chunk.fa")};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive and unchanged until parsing is
  // over.
  for (std::string& s : args) argv.push_back(s.data());
  ParseCommandLine(static_cast<int>(argv.size()), argv.data(), gp);
  ReportFixture fx(1);
  // This replaces all the parameters of the fixture, its file name and matrix included, and leaves
  // the run state as built. The text sought below therefore starts at the parameter block, after
  // the file line.
  fx.gp = gp;
  const std::string header = fx.header();
  const std::string expected =
      "* Parameters\n"
      "  seed[0]: pattern = \"##-#\", weight = 6 bits, span = 4 bases\n"
      " original substitution costs (match,mismatch,transition,other) = 5,-4,-3,-4\n"
      "\t 5,-4,-3,-4\n"
      "\t-4, 6,-4,-3\n"
      "\t-3,-4, 7,-4\n"
      "\t-4,-3,-4,10\n";
  EXPECT_NE(header.find(expected), std::string::npos) << header;
}

// The fixture also sets single hit tests and extensions (7 and 8, 2 and 0), but their lines are
// absent here: they are printed only when the hit criterion asks for them.
const char* const kCounters =
    "  ----\n"
    "  # keys removed     =   f:        3   r:        1   total:        4 \n"
    "  -\n"
    "  # single hit       =   f:2000000000   r:2000000000   total:4000000000 \n"
    "  # chains built     =   f:       12   r:999999999   total:1000000011 \n"
    "  # align. tested    =   f:       11   r:        6   total:       17 \n"
    "  # align. detected  =   f:       10   r:        5   total:       15 \n"
    "  -\n"
    "  # grouping tests   =   f:        5   r:        4   total:        9 \n"
    "  # align. linked    =   f:        4   r:        3   total:        7 \n"
    "  # align. postpros  =   f:        9   r:        2   total:       11 \n"
    "  ----\n";

// 2/(10 + 0.000001) x 100 truncates to 19, and 4/(10 + 0.000001) to 39.
const char* const kTimes =
    "  pre-proc. cpu-time =   f:    1.50s   r:    0.50s   total:    2.00s [19%]\n"
    "  chain.    cpu-time =   f:    2.00s   r:    0.00s   total:    2.00s [19%]\n"
    "  align.    cpu-time =   f:    1.00s   r:    1.00s   total:    2.00s [19%]\n"
    "  post-pro. cpu-time =   f:    0.00s   r:    4.00s   total:    4.00s [39%]\n";

// With no time spent at all, the small term added to the divisor keeps the share at 0 / 0.000001 =
// 0, so [0%] is printed and not the result of 0 / 0.
const char* const kZeroBlock =
    "  ----\n"
    "  # keys removed     =   f:        0   r:        0   total:        0 \n"
    "  -\n"
    "  # single hit       =   f:        0   r:        0   total:        0 \n"
    "  # chains built     =   f:        0   r:        0   total:        0 \n"
    "  # align. tested    =   f:        0   r:        0   total:        0 \n"
    "  # align. detected  =   f:        0   r:        0   total:        0 \n"
    "  -\n"
    "  # grouping tests   =   f:        0   r:        0   total:        0 \n"
    "  # align. linked    =   f:        0   r:        0   total:        0 \n"
    "  # align. postpros  =   f:        0   r:        0   total:        0 \n"
    "  ----\n"
    "  pre-proc. cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
    "  chain.    cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
    "  align.    cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n"
    "  post-pro. cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]\n";

// The fixture's values have more digits than are printed: 0.1778679 rounds up to 0.177868 and
// 0.16237649 rounds down to 0.162376.
const char* const kStatistics =
    "* Statistical parameters\n"
    "  lambda = 0.177868\n"
    "  K      = 0.162376\n"
    "  rho    = 135\n"
    "  delta  = 6\n";

// The report does not depend on the number of files: both runs of the loop expect the same text,
// zero block included.
TEST(RunReport, AllChunksAddTheSecondPairAsZeros) {
  for (int nb_files : {1, 2}) {
    SCOPED_TRACE(nb_files);
    ReportFixture fx(nb_files);
    // The first operand must be a std::string, since two C string constants cannot be added with
    // +.
    EXPECT_EQ(fx.report(), std::string(kStatistics) + kCounters + kTimes + kZeroBlock +
                               "     real-time spent = 42s\n");
  }
}

// Same state as above but with a chunk selected: the block of the second pair is left out, not
// printed as zeros.
TEST(RunReport, SelectedChunkHasOneBlock) {
  ReportFixture fx(2);
  fx.gp.gp_selected_chunk = 1;
  EXPECT_EQ(fx.report(),
            std::string(kStatistics) + kCounters + kTimes + "     real-time spent = 42s\n");
}

// Criterion 1 adds two lines in the middle of the counters and renames the chain. time line to
// ch./hit., so the text is written out in full and not joined from kCounters and kTimes. A real
// time of 0 is still printed.
TEST(RunReport, SingleHitCriterionAddsItsLines) {
  ReportFixture fx(1);
  fx.gp.gp_selected_chunk = 2;
  fx.gp.gp_hitcriterion = 1;
  fx.gv.gv_time = 0;
  EXPECT_EQ(fx.report(),
            std::string(kStatistics) +
                "  ----\n"
                "  # keys removed     =   f:        3   r:        1   total:        4 \n"
                "  -\n"
                "  # single hit       =   f:2000000000   r:2000000000   total:4000000000 \n"
                "  # single hit tests =   f:        7   r:        8   total:       15 \n"
                "  # single hit ext.s =   f:        2   r:        0   total:        2 \n"
                "  # chains built     =   f:       12   r:999999999   total:1000000011 \n"
                "  # align. tested    =   f:       11   r:        6   total:       17 \n"
                "  # align. detected  =   f:       10   r:        5   total:       15 \n"
                "  -\n"
                "  # grouping tests   =   f:        5   r:        4   total:        9 \n"
                "  # align. linked    =   f:        4   r:        3   total:        7 \n"
                "  # align. postpros  =   f:        9   r:        2   total:       11 \n"
                "  ----\n"
                "  pre-proc. cpu-time =   f:    1.50s   r:    0.50s   total:    2.00s [19%]\n"
                "  ch./hit.  cpu-time =   f:    2.00s   r:    0.00s   total:    2.00s [19%]\n"
                "  align.    cpu-time =   f:    1.00s   r:    1.00s   total:    2.00s [19%]\n"
                "  post-pro. cpu-time =   f:    0.00s   r:    4.00s   total:    4.00s [39%]\n"
                "     real-time spent = 0s\n");
}

// Report lines whose times have 1, 2 and 3 digits before the point: each
// group masks to one text, whatever the widths.
TEST(MaskTimings, TimesOfEveryWidthMaskAlike) {
  struct Group {
    std::vector<std::string> lines;
    std::string masked;
  };
  // The padding has to be masked along with the digits. 1.50s follows four spaces and 123.25s only
  // two, yet both must end as four spaces and #s. Shares of one to three digits, such as 7% and
  // 100%, all become #%.
  const Group groups[] = {
      {{"  pre-proc. cpu-time =   f:    1.50s   r:    0.50s   total:    2.00s [19%]",
        "  pre-proc. cpu-time =   f:   12.50s   r:    0.50s   total:   13.00s [7%]",
        "  pre-proc. cpu-time =   f:  123.25s   r:   10.00s   total:  133.25s [100%]"},
       "  pre-proc. cpu-time =   f:    #s   r:    #s   total:    #s [#%]"},
      {{"  ch./hit.  cpu-time =   f:    0.00s   r:    0.00s   total:    0.00s [0%]",
        "  ch./hit.  cpu-time =   f:   99.99s   r:    0.01s   total:  100.00s [50%]"},
       "  ch./hit.  cpu-time =   f:    #s   r:    #s   total:    #s [#%]"},
      {{"  chain.    cpu-time =   f:    3.00s   r:    4.00s   total:    7.00s [3%]",
        "  chain.    cpu-time =   f:  300.00s   r:   40.00s   total:  340.00s [33%]"},
       "  chain.    cpu-time =   f:    #s   r:    #s   total:    #s [#%]"},
      {{"  align.    cpu-time =   f:    9.99s   r:    9.99s   total:   19.98s [80%]",
        "  align.    cpu-time =   f:  999.99s   r:  999.99s   total: 1999.98s [80%]"},
       "  align.    cpu-time =   f:    #s   r:    #s   total:    #s [#%]"},
      {{"  post-pro. cpu-time =   f:    0.10s   r:   22.00s   total:   22.10s [2%]",
        "  post-pro. cpu-time =   f:  100.10s   r:    2.00s   total:  102.10s [2%]"},
       "  post-pro. cpu-time =   f:    #s   r:    #s   total:    #s [#%]"},
      {{"     real-time spent = 7s", "     real-time spent = 42s",
        "     real-time spent = 615s"},
       "     real-time spent = #s"},
  };
  for (const Group& g : groups) {
    for (const std::string& line : g.lines) {
      EXPECT_EQ(test::mask_timings(line + "\n"), g.masked + "\n") << line;
    }
  }
}

// Counters, the run header and the statistics are results: they stay as
// they are, even where they look like times.
TEST(MaskTimings, KeepsEverythingButTheTimes) {
  // Each line tempts a loose pattern: 10s inside a file name, padded numbers after f:, r: and
  // total: with no s behind them, a decimal fraction, and percentages outside square brackets.
  const std::string kept =
      "  DNA file : \"run10s.fa\", 2 chunk(s), (overall size : 120 bp, GC: 45.00%)\n"
      "  # single hit       =   f:       12   r:        3   total:       15 \n"
      "  # chains built     =   f:2000000000   r:        3   total:2000000003 \n"
      "  lambda = 0.177868\n"
      "  mutation rate = 25%\n";
  EXPECT_EQ(test::mask_timings(kept), kept);
  // The last line of a stream without its newline.
  EXPECT_EQ(test::mask_timings("     real-time spent = 615s"), "     real-time spent = #s");
}

// The whole report as run_report prints it, with every time ten and a
// hundred times longer: once masked, the three reports are one text, and
// their counters are kept.
TEST(MaskTimings, SlowerRunsMaskAsTheReport) {
  std::vector<std::string> masked;
  for (long scale : {1, 10, 100}) {
    ReportFixture fx(2);
    // run_report reaches these features through the pointers in gv, so scaling them here changes
    // what it prints. The pair left at zero stays at zero.
    for (feature& f : fx.features) {
      f.time_preproc *= scale;
      f.time_chain *= scale;
      f.time_align *= scale;
      f.time_postproc *= scale;
    }
    // The real time becomes 42, 420 and 4200 seconds, so this line too changes width between the
    // runs.
    fx.gv.gv_time *= scale;
    masked.push_back(test::mask_timings(fx.report()));
  }
  EXPECT_EQ(masked[1], masked[0]);
  EXPECT_EQ(masked[2], masked[0]);
  // Guards against a mask that makes the reports equal by wiping too much. Since the other two
  // must equal masked[0], finding the counters in it covers all three.
  EXPECT_NE(masked[0].find(kCounters), std::string::npos) << masked[0];
}

}  // namespace
}  // namespace zelk
