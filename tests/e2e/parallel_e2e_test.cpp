// -j N against -j 1 on whole runs: the same exit status, the same standard
// output byte for byte, and the same standard error once the run-time
// figures of the report are masked (the usage text after an error shows the
// -j value itself). Fixtures: tests/e2e/data/make_parallel.py (seven query
// chunks against four subject chunks, matches on both strands).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
};

void expect_same_run(const Case& c, const char* threads) {
  SCOPED_TRACE(std::string(c.name) + " -j " + threads);
  const RunResult one = run_zelk(with_threads("1", c.args));
  const RunResult many = run_zelk(with_threads(threads, c.args));
  EXPECT_EQ(many.status, one.status);
  EXPECT_EQ(many.out, one.out);
  EXPECT_EQ(mask_timings_and_threads(many.err), mask_timings_and_threads(one.err));
}

TEST(ParallelSearch, EveryModeAndSortGivesTheSerialRun) {
  const std::string q = data_path("parallel_query.fa");
  const std::string s = data_path("parallel_subject.fa");
  const std::string self = data_path("guard_self.fa");
  const Case kCases[] = {
      // Two files: 7 query chunks x 2 strands against 4 subject chunks.
      {"mode_0", {"-d", "0", q, s}},
      {"mode_1", {"-d", "1", q, s}},
      {"mode_2", {"-d", "2", q, s}},
      {"mode_3", {"-d", "3", q, s}},
      {"mode_4", {"-d", "4", q, s}},
      {"mode_5", {"-d", "5", q, s}},
      {"forward_only", {"-d", "2", "-r", "0", q, s}},
      {"reverse_only", {"-d", "2", "-r", "1", q, s}},
      {"sort_by_score", {"-d", "3", "-s", "0", q, s}},
      {"sort_first_chunks", {"-d", "3", "-s", "14", q, s}},
      {"sort_second_chunks", {"-d", "3", "-s", "23", q, s}},
      {"sort_group_4_at_the_end", {"-d", "3", "-s", "40", q, s}},
      {"sort_group_5_per_chunk", {"-d", "3", "-s", "56", q, s}},
      {"sort_group_6", {"-d", "3", "-s", "66", q, s}},
      {"sort_group_8", {"-d", "3", "-s", "86", q, s}},
      {"single_hits", {"-d", "2", "-c", "1", q, s}},
      {"lowercase_masked", {"-d", "2", "-l", q, s}},
      {"no_grouping", {"-d", "2", "-w", "0", q, s}},
      {"selected_chunk_stage_messages", {"-d", "1", "-S", "4", q, s}},
      {"output_limit_not_reached", {"-d", "3", "-O", "15", q, s}},
      // One file of several chunks: each chunk against the whole file.
      {"one_file_query_chunks", {"-d", "1", q}},
      {"one_file_subject_chunks", {"-d", "2", "-s", "86", s}},
      // One file of one chunk: AssembleSelf and AssembleReverse.
      {"single_chunk_self_and_reverse", {"-d", "1", self}},
      {"single_chunk_tandem", {"-d", "2", "-T", "0", self}},
  };
  for (const Case& c : kCases) expect_same_run(c, "8");
}

TEST(ParallelSearch, ThreadCountsBelowAndAboveTheNumberOfUnits) {
  const std::string q = data_path("parallel_query.fa");
  const std::string s = data_path("parallel_subject.fa");
  const Case c{"two_files", {"-d", "1", q, s}};
  for (const char* threads : {"2", "3", "13", "14", "1024"}) expect_same_run(c, threads);
}

TEST(ParallelSearch, ErrorsAfterTheSearchStartedEndAsInTheSerialRun) {
  const Case kCases[] = {
      // The third chunk is too short: the first two are searched first.
      {"short_third_chunk", {"-d", "2", data_path("driver_short_third.fa")}},
      {"selected_chunk_missing", {"-S", "9", data_path("parallel_query.fa")}},
  };
  for (const Case& c : kCases) expect_same_run(c, "8");
}

// The reading's warnings and errors are those of -j 1, whichever file has
// them: the second file's after the first's, nothing of the second after an
// error of the first.
TEST(ParallelSearch, ReadingMessagesAreThoseOfTheSerialRun) {
  const std::string dir = make_temp_dir();
  const auto file = [&](const std::string& name, const std::string& content) {
    write_file(dir + "/" + name, content);
    return dir + "/" + name;
  };
  const std::string q = read_file(data_path("parallel_query.fa"));
  const std::string s = read_file(data_path("parallel_subject.fa"));
  const std::string warned_q = file("wq.fa", q + "\nAX*A\n");
  const std::string warned_s = file("ws.fa", s + "\nA*A\n");
  const std::string empty = file("empty.fa", ">none\n");
  const std::string bad_header = file("bad.fa", "ACGT>x\n");
  const Case kCases[] = {
      {"both_warn", {"-d", "1", warned_q, warned_s}},
      {"first_fails", {"-d", "1", empty, warned_s}},
      {"first_fails_too", {"-d", "1", bad_header, warned_s}},
      {"second_fails", {"-d", "1", warned_q, bad_header}},
      {"both_fail", {"-d", "1", empty, bad_header}},
      {"second_missing", {"-d", "1", warned_q, dir + "/missing.fa"}},
      {"one_file_twice", {"-d", "1", warned_s, warned_s}},
  };
  for (const Case& c : kCases) expect_same_run(c, "4");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelk::test
