// -j N against -j 1 when there are fewer strand pipelines than threads, so
// that the subject chunks of one pipeline are scanned on several threads:
// the same exit status, the same standard output byte for byte, and the same
// standard error once the run-time figures are masked, dots included.
// Fixtures: tests/e2e/data/make_parallel_subjects.py (one query
// chunk against twenty subject chunks) and make_parallel.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
};

const std::string& one_query() {
  static const std::string path = data_path("parallel_one_query.fa");
  return path;
}
const std::string& many_subjects() {
  static const std::string path = data_path("parallel_many_subject.fa");
  return path;
}

void expect_same_run(const Case& c, const char* threads) {
  SCOPED_TRACE(std::string(c.name) + " -j " + threads);
  const RunResult one = run_zelk(with_threads("1", c.args));
  const RunResult many = run_zelk(with_threads(threads, c.args));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(many.status, one.status);
  EXPECT_FALSE(one.out.empty());
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(mask_timings_and_threads(many.err), mask_timings_and_threads(one.err));
}

TEST(ParallelSubjectChunks, OneQueryChunkGivesTheSerialRunOnEveryStrandAndMode) {
  const std::string& q = one_query();
  const std::string& s = many_subjects();
  const Case kCases[] = {
      {"forward", {"-d", "2", "-r", "0", q, s}},
      {"reverse", {"-d", "2", "-r", "1", q, s}},
      {"both_strands", {"-d", "2", "-r", "2", q, s}},
      {"mode_0", {"-d", "0", "-r", "0", q, s}},
      {"mode_1", {"-d", "1", q, s}},
      {"mode_3", {"-d", "3", "-r", "0", q, s}},
      {"mode_4", {"-d", "4", q, s}},
      {"mode_5", {"-d", "5", "-r", "1", q, s}},
      {"single_hits", {"-d", "2", "-c", "1", "-r", "0", q, s}},
      {"single_hits_both", {"-d", "2", "-c", "1", q, s}},
      {"lowercase_masked", {"-d", "2", "-l", "-r", "0", q, s}},
      {"sort_second_chunks", {"-d", "3", "-s", "23", q, s}},
      {"sort_group_5", {"-d", "3", "-s", "56", "-r", "0", q, s}},
      {"no_grouping", {"-d", "2", "-w", "0", "-r", "0", q, s}},
  };
  for (const Case& c : kCases) {
    for (const char* threads : {"2", "3", "8"}) expect_same_run(c, threads);
  }
}

TEST(ParallelSubjectChunks, SelectedChunkOfSeveralGivesTheSerialRunWithItsStageMessages) {
  // -S k of a seven-chunk query: one pipeline per strand, each scanning the
  // twenty subject chunks (or the four of parallel_subject.fa).
  const std::string q = data_path("parallel_query.fa");
  const Case kCases[] = {
      {"many_forward", {"-d", "1", "-S", "5", "-r", "0", q, many_subjects()}},
      {"many_both", {"-d", "2", "-S", "1", q, many_subjects()}},
      {"four_reverse", {"-d", "2", "-S", "4", "-r", "1", q, data_path("parallel_subject.fa")}},
      {"four_single_hits", {"-d", "1", "-S", "2", "-c", "1", q, data_path("parallel_subject.fa")}},
  };
  for (const Case& c : kCases) {
    for (const char* threads : {"2", "8"}) expect_same_run(c, threads);
  }
}

}  // namespace
}  // namespace zelk::test
