// The run header and the run report of the binary, compared whole with
// texts written from their formats. The fixtures (make_consistency.py) have
// exact compositions: the query file 200 of each base (GC 50.00 %), the
// subject file A 200, C 300, G 300, T 200 (GC 60.00 %). Against the subject
// the composition correction gives the pairs C/C and G/G a match score of 4
// (P = 0.25 x 0.3 = 0.075, factor |ln 0.085 / ln 0.0625| = 0.8891, 5 x 0.8891
// + 0.5 = 4.95, truncated) and leaves every other cell (A/A and T/T: factor
// 1.0147, 5.57 -> 5; mismatches at P 0.05 or 0.075: -4.44, -4.9989 -> -4,
// -3.46, -3.87 -> -3) as it was. With the query alone the composition is
// uniform and the matrix stays the default one.
//
// Timings are masked; so are the counters of the searched strands, which
// are checked for consistency instead (totals, detected against printed,
// and so on). Lambda and K are masked after a check of their "%g" form,
// except with -L, where they are the values given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/output_parsers.hpp"
#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kDashes(79, '-');

struct Counter {
  std::string label;
  long f = 0, r = 0, total = 0;
};

struct Report {
  std::string masked;                        // from the header on, masked
  std::vector<std::vector<Counter>> blocks;  // counter lines of each block
};

// Cuts the standard error stream at the run header, checks and masks lambda,
// K, the counters of the first block and the timings.
Report read_report(const std::string& err, bool mask_statistics) {
  Report rep;
  const std::size_t start = err.find("\n" + kDashes + "\n");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no run header in:\n" << err;
    return rep;
  }
  std::istringstream in(mask_timings(err.substr(start)));
  static const std::regex kCounter(
      R"(^(  # [a-z. ]+ =   )f:( *)(-?[0-9]+)   r:( *)(-?[0-9]+)   total:( *)(-?[0-9]+) $)");
  static const std::regex kStatistic(R"(^(  lambda = |  K      = )(.*)$)");
  std::string line;
  std::smatch m;
  int dashes = 0;
  while (std::getline(in, line)) {
    if (line == "  ----" && ++dashes % 2 == 1) rep.blocks.emplace_back();
    if (std::regex_match(line, m, kCounter)) {
      Counter c{m[1].str(), std::stol(m[3].str()), std::stol(m[5].str()), std::stol(m[7].str())};
      EXPECT_EQ(c.total, c.f + c.r) << line;
      EXPECT_GE(c.f, 0) << line;
      EXPECT_GE(c.r, 0) << line;
      rep.blocks.back().push_back(c);
      if (rep.blocks.size() == 1) line = c.label + "f:#   r:#   total:# ";
    } else if (mask_statistics && std::regex_match(line, m, kStatistic)) {
      const double v = std::strtod(m[2].str().c_str(), nullptr);
      char text[64];
      std::snprintf(text, sizeof text, "%g", v);
      EXPECT_EQ(m[2].str(), text) << "not in %g form: " << line;
      EXPECT_GT(v, 0) << line;
      line = m[1].str() + "#";
    }
    rep.masked += line + "\n";
  }
  return rep;
}

long value(const std::vector<Counter>& block, const std::string& name, char strand) {
  for (const Counter& c : block) {
    if (c.label.find(name) != std::string::npos) return strand == 'f' ? c.f : c.r;
  }
  ADD_FAILURE() << "no counter " << name;
  return -1;
}

// The header of the run: file lines, then the parameters with the default
// seeds and costs and the given matrix rows.
std::string header(const std::string& files, const char* costs, const char* rows,
                   const char* rates = "  mutation rate = 25%\n  indels rate = 8%\n") {
  return "\n" + kDashes + "\n" + files +
         "* Parameters\n"
         "  seed[0]: pattern = \"###-#@-##@##\", weight = 18 bits, span = 12 bases\n"
         "  seed[1]: pattern = \"###--#-#--#-###\", weight = 18 bits, span = 15 bases\n"
         " original substitution costs (match,mismatch,transition,other) = " +
         costs + "\n" + rows +
         "  gap costs (open,extend) = -16,-4\n"
         "  x-drop cost = 25\n" +
         rates + "  tolerance  = 5%\n";
}

const char kDefaultRows[] = "\t 5,-4,-3,-4\n\t-4, 5,-4,-3\n\t-3,-4, 5,-4\n\t-4,-3,-4, 5\n";
const char kCorrectedRows[] = "\t 5,-4,-3,-4\n\t-4, 4,-4,-3\n\t-3,-4, 4,-4\n\t-4,-3,-4, 5\n";

// One block of the report, its counters masked, or all zeros for the pair of
// features that no stage runs.
std::string block(bool zeros, bool single_hits) {
  const std::string v =
      zeros ? "f:        0   r:        0   total:        0 " : "f:#   r:#   total:# ";
  std::string b =
      "  ----\n  # keys removed     =   " + v + "\n  -\n  # single hit       =   " + v + "\n";
  if (single_hits) {
    b += "  # single hit tests =   " + v + "\n  # single hit ext.s =   " + v + "\n";
  }
  b += "  # chains built     =   " + v + "\n  # align. tested    =   " + v +
       "\n  # align. detected  =   " + v + "\n  -\n  # grouping tests   =   " + v +
       "\n  # align. linked    =   " + v + "\n  # align. postpros  =   " + v + "\n  ----\n";
  const std::string t = "f:    #s   r:    #s   total:    #s [#%]\n";
  b += "  pre-proc. cpu-time =   " + t;
  b += std::string(single_hits ? "  ch./hit.  cpu-time =   " : "  chain.    cpu-time =   ") + t;
  b += "  align.    cpu-time =   " + t + "  post-pro. cpu-time =   " + t;
  return b;
}

std::string statistics(const char* lambda = "#", const char* k = "#",
                       const char* rho_delta = "  rho    = 135\n  delta  = 6\n") {
  return std::string("* Statistical parameters\n  lambda = ") + lambda + "\n  K      = " + k +
         "\n" + rho_delta;
}

const char kOneFile[] =
    "  DNA file : \"consistency_report_query.fa\", 2 chunk(s), (overall size : 800 bp, GC: "
    "50.00%)\n";
const char kOneFileFirstChunk[] =
    "  DNA file : \"consistency_report_query.fa\", 2 chunk(s), selected chunk: 1 (size : 500 bp, "
    "GC: 50.00%)\n";
const char kTwoFiles[] =
    "  first DNA file : \"consistency_report_query.fa\", 2 chunk(s), (overall size : 800 bp, GC: "
    "50.00%)\n"
    "  second DNA file : \"consistency_report_subject.fa\"  1 chunk(s), (overall size : 1000 bp,  "
    "GC: 60.00%)\n\n";
const char kTwoFilesSecondChunk[] =
    "  first DNA file : \"consistency_report_query.fa\", 2 chunk(s), selected chunk: 2 (size : 300 "
    "bp, GC: 50.00%)\n"
    "  second DNA file : \"consistency_report_subject.fa\"  1 chunk(s), (overall size : 1000 bp,  "
    "GC: 60.00%)\n\n";
const char kReal[] = "     real-time spent = #s\n";
const char kBiasWarning[] =
    "* Warning : \"substitution matrix was modified due to sequences composition bias\" \n";

TEST(RunReportE2E, HeaderAndReportOfSmallRuns) {
  const std::string q = "consistency_report_query.fa", s = "consistency_report_subject.fa";
  const char kSixteen[] = "6,-4,-3,-4,-4,6,-4,-3,-3,-4,6,-4,-4,-3,-4,6";
  const char kSixteenRows[] = "\t 6,-4,-3,-4\n\t-4, 6,-4,-3\n\t-3,-4, 6,-4\n\t-4,-3,-4, 6\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string expected;
    bool bias_warning;
    bool single_hits;
  };
  const Case kCases[] = {
      {"one file",
       {q},
       header(kOneFile, "5,-4,-3,-4", kDefaultRows) + statistics() + block(false, false) +
           block(true, false) + kReal,
       false,
       false},
      {"one file, first chunk",
       {"-S", "1", q},
       header(kOneFileFirstChunk, "5,-4,-3,-4", kDefaultRows) + statistics() + block(false, false) +
           kReal,
       false,
       false},
      {"two files",
       {q, s},
       header(kTwoFiles, "5,-4,-3,-4", kCorrectedRows) + statistics() + block(false, false) +
           block(true, false) + kReal,
       true,
       false},
      {"two files, second chunk, single hits",
       {"-S", "2", "-c", "1", q, s},
       header(kTwoFilesSecondChunk, "5,-4,-3,-4", kCorrectedRows) + statistics() +
           block(false, true) + kReal,
       true,
       true},
      {"sixteen matrix values, no mutations or indels, lambda and K given",
       {"-C", kSixteen, "-m", "0", "-i", "0", "-L", "0.2,0.05", q, s},
       header(kTwoFiles, "6,-4,-3,-4", kSixteenRows, "  mutation rate = 0%\n  indels rate = 0%\n") +
           // -m 0: every position matches, the first seed needs 9 in a row:
           // rho = 9 + 1; -i 0: no drift, delta = 0.
           statistics("0.2", "0.05", "  rho    = 10\n  delta  = 0\n") + block(false, false) +
           block(true, false) + kReal,
       false,
       false},
  };
  const std::string dir = std::string(ZELK_TEST_DATA);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"-d", "3"});
    const RunResult r = run_zelk(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const bool given = std::find(args.begin(), args.end(), "-L") != args.end();
    const Report rep = read_report(r.err, !given);
    EXPECT_EQ(rep.masked, c.expected);
    EXPECT_EQ(r.err.find(kBiasWarning) != std::string::npos, c.bias_warning);

    // The counters of the searched strands against the printed alignments.
    ASSERT_FALSE(rep.blocks.empty());
    const std::vector<LightRow> rows = parse_light(r.out, nullptr);
    EXPECT_FALSE(rows.empty());
    for (char strand : {'f', 'r'}) {
      SCOPED_TRACE(std::string("strand ") + strand);
      long printed = 0;
      for (const LightRow& row : rows) printed += row.strand == strand;
      const auto& b = rep.blocks[0];
      EXPECT_GE(value(b, "align. detected", strand), printed);
      EXPECT_GE(value(b, "align. tested", strand), value(b, "align. detected", strand));
      EXPECT_LE(value(b, "align. linked", strand), value(b, "align. detected", strand));
      EXPECT_GE(value(b, "align. postpros", strand), value(b, "align. detected", strand));
      EXPECT_GT(value(b, "single hit  ", strand), 0);
      if (c.single_hits) {
        EXPECT_GE(value(b, "single hit tests", strand), value(b, "single hit ext.s", strand));
        EXPECT_GE(value(b, "chains built", strand), value(b, "single hit ext.s", strand));
      }
    }
  }
}

}  // namespace
}  // namespace zelk::test
