// Batched search against one chunk per scan on whole runs: the same exit
// status, the same standard output byte for byte and the same standard
// error (progress dots, warnings, stage texts, run report counters) once the
// run-time figures are masked. `--batch-letters 0` searches every query
// chunk with a scan of its own, the reference; the other bounds put several
// chunks into one scan and cut the batches at different places, a bound
// below a chunk's length giving that chunk a batch of its own.
// Fixtures: tests/e2e/data/make_batch.py (26 query chunks of 13 to 2600
// letters against three subject chunks, matches on both strands).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// The usage text after an error shows the bound itself.
std::string comparable_err(const std::string& err) {
  static const std::regex kBatchLine(R"(\(default [0-9]+; 0: one chunk per scan\))");
  return std::regex_replace(mask_timings(err), kBatchLine, "(default; 0: one chunk per scan)");
}

std::string without_dots(std::string err) {
  err.erase(std::remove(err.begin(), err.end(), '.'), err.end());
  return err;
}

// The first line where two texts differ, with both lines (the whole texts
// are long).
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    const bool he = static_cast<bool>(std::getline(e, le));
    const bool ha = static_cast<bool>(std::getline(a, la));
    if (!he && !ha) return "";
    if (he != ha || le != la) {
      return "line " + std::to_string(line) + "\n  expected: " + (he ? le : "<end>") +
             "\n  actual:   " + (ha ? la : "<end>");
    }
  }
}

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& args) {
  options.insert(options.end(), args.begin(), args.end());
  return options;
}

struct Case {
  std::string name;
  std::vector<std::string> args;
};

// The bounds compared with one chunk per scan: the default (every chunk of
// the fixtures in one batch) and two that cut the file into batches of a few
// chunks, with chunks longer than the bound alone.
const char* const kBounds[] = {"524288", "3000", "700"};

void expect_same_run(const Case& c, const std::vector<std::string>& extra = {}) {
  const RunResult alone = run_zelk(with(with({"--batch-letters", "0"}, extra), c.args));
  for (const char* bound : kBounds) {
    SCOPED_TRACE(c.name + " --batch-letters " + bound);
    const RunResult batched = run_zelk(with(with({"--batch-letters", bound}, extra), c.args));
    EXPECT_EQ(batched.status, alone.status);
    EXPECT_TRUE(batched.out == alone.out) << "stdout, " << first_difference(alone.out, batched.out);
    const std::string err = comparable_err(alone.err);
    EXPECT_TRUE(comparable_err(batched.err) == err)
        << "stderr, " << first_difference(err, comparable_err(batched.err));
  }
}

TEST(BatchedSearch, EveryModeAndOptionGivesTheSearchOfOneChunkPerScan) {
  const std::string q = data_path("batch_query.fa");
  const std::string s = data_path("batch_subject.fa");
  std::vector<Case> cases;
  for (const char* mode : {"0", "1", "2", "3", "4", "5", "maf", "paf", "blast6", "bed12"}) {
    cases.push_back({std::string("mode_") + mode, {"-d", mode, q, s}});
  }
  const Case kCases[] = {
      {"forward_only", {"-d", "2", "-r", "0", q, s}},
      {"reverse_only", {"-d", "2", "-r", "1", q, s}},
      {"single_hits", {"-d", "2", "-c", "1", q, s}},
      {"lowercase_masked", {"-d", "2", "-l", q, s}},
      {"sort_group_4_at_the_end", {"-d", "3", "-s", "40", q, s}},
      {"sort_group_5_per_chunk", {"-d", "3", "-s", "56", q, s}},
      {"selected_chunk", {"-d", "1", "-S", "5", q, s}},
      {"quiet", {"-d", "2", "-q", q, s}},
      // Trimming by each chunk's own counts: a light pattern and a high -t.
      {"trimmed_keys", {"-d", "2", "-p", "##-#@-##", "-t", "2", q, s}},
      // One file of several chunks: each chunk against the whole file.
      {"self_comparison", {"-d", "1", q}},
      {"self_comparison_single_hits", {"-d", "2", "-c", "1", s}},
  };
  cases.insert(cases.end(), std::begin(kCases), std::end(kCases));
  for (const Case& c : cases) expect_same_run(c);
}

// Many chunks with lists to assemble at the same flush point: their first
// gaps are scored together in several groups (a few hundred gaps, at most 64
// chunks a group), and each chunk must still get its own results. 150
// random chunks against a random subject with a light pattern: thousands of
// chance lists, all assembled at the end of the subject chunk.
TEST(BatchedSearch, ManyChunksAssembledAtOneFlushPointGiveTheSearchOfOneChunkPerScan) {
  std::uint32_t x = 2024;
  const auto letters = [&](int n) {
    std::string s;
    for (int k = 0; k < n; ++k) {
      x = x * 1103515245u + 12345u;
      s += "ACGT"[(x >> 16) & 3];
    }
    return s;
  };
  std::string query;
  for (int c = 0; c < 150; ++c) query += ">q" + std::to_string(c) + "\n" + letters(200 + c) + "\n";
  const std::string dir = make_temp_dir();
  write_file(dir + "/many.fa", query);
  write_file(dir + "/subject.fa", ">s\n" + letters(6000) + "\n");
  expect_same_run({"many_chunks",
                   {"-d", "2", "-p", "##-#@-##", dir + "/many.fa", dir + "/subject.fa"}});
}

TEST(BatchedSearch, OutputLimitGivesTheSearchOfOneChunkPerScan) {
  // Limits below and above the number of alignments.
  const std::string q = data_path("batch_query.fa");
  const std::string s = data_path("batch_subject.fa");
  for (const char* limit : {"3", "12", "1000"}) {
    expect_same_run({"output_limit", {"-d", "2", "-O", limit, q, s}});
    expect_same_run({"output_limit_reverse", {"-d", "2", "-r", "1", "-O", limit, q, s}});
  }
}

// A batch and its strands are units of the parallel search: the results and
// the text are the serial ones; only the place of the dots among the
// warnings may differ (they are drawn as the work advances).
TEST(ParallelSearch, BatchesAndTheirStrandsAreUnitsWithTheSerialResults) {
  const std::string q = data_path("batch_query.fa");
  const std::string s = data_path("batch_subject.fa");
  const Case kCases[] = {
      {"two_files", {"-d", "1", q, s}},
      {"self_comparison", {"-d", "2", q}},
      {"single_hits", {"-d", "3", "-c", "1", q, s}},
      {"output_limit_early", {"-d", "2", "-O", "3", q, s}},
      {"output_limit_late", {"-d", "2", "-O", "12", q, s}},
      {"short_third_chunk", {"-d", "2", data_path("driver_short_third.fa")}},
  };
  static const std::regex kThreadsLine(R"(number of threads \(default [0-9]+\))");
  const auto comparable = [&](const std::string& err) {
    return without_dots(std::regex_replace(comparable_err(err), kThreadsLine, "threads"));
  };
  for (const Case& c : kCases) {
    for (const char* bound : {"0", "3000", "524288"}) {
      const RunResult one = run_zelk(with({"-j", "1", "--batch-letters", bound}, c.args));
      for (const char* threads : {"2", "5"}) {
        SCOPED_TRACE(c.name + " -j " + threads + " --batch-letters " + bound);
        const RunResult many = run_zelk(with({"-j", threads, "--batch-letters", bound}, c.args));
        EXPECT_EQ(many.status, one.status);
        EXPECT_TRUE(many.out == one.out) << first_difference(one.out, many.out);
        EXPECT_TRUE(comparable(many.err) == comparable(one.err))
            << first_difference(comparable(one.err), comparable(many.err));
      }
    }
  }
}

TEST(BatchedSearch, ErrorsAfterTheSearchStartedEndAsWithOneChunkPerScan) {
  // The third chunk is too short to be indexed: the first two are searched
  // and their dots drawn before the error.
  expect_same_run({"short_third_chunk", {"-d", "2", data_path("driver_short_third.fa")}});
  expect_same_run({"bad_bound", {"--batch-letters", "-1", data_path("driver_two_chunks.fa")}});
}

}  // namespace
}  // namespace zelk::test
