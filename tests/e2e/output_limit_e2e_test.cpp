// -O n prints exactly the first n alignments that the same run without -O
// prints (all of them when there are fewer), for every sort order and
// number of threads: the limit never changes which alignments are found.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// The header line of mode 3 and the first n alignment lines after it.
std::string first_lines(const std::string& out, int n) {
  std::istringstream in(out);
  std::string line;
  std::string kept;
  for (int i = 0; i <= n && std::getline(in, line); ++i) kept += line + "\n";
  return kept;
}

int alignment_count(const std::string& out) {
  int lines = 0;
  for (const char c : out) lines += c == '\n';
  return lines - 1;
}

TEST(OutputLimit, PrintsTheFirstAlignmentsOfTheUnlimitedRun) {
  const std::string src = ZELK_SOURCE_DIR;
  struct Input {
    const char* name;
    std::vector<std::string> args;
  };
  const Input kInputs[] = {
      // Long alignments that extend into many redundant pieces.
      {"bundled_example", {src + "/data/example1.fa", src + "/data/example2.fa"}},
      // Seven query chunks against four subject chunks, both strands.
      {"query_and_subject_chunks",
       {data_path("parallel_query.fa"), data_path("parallel_subject.fa")}},
      // One query chunk against twenty subject chunks, one strand.
      {"subject_chunks_of_one_strand",
       {"-S", "1", "-r", "0", data_path("parallel_one_query.fa"),
        data_path("parallel_many_subject.fa")}},
      // Query chunks searched in batches, one scan of the second file each.
      {"batched_query_chunks", {data_path("batch_query.fa"), data_path("batch_subject.fa")}},
      // One file of one chunk against itself.
      {"self_comparison", {data_path("guard_self.fa")}},
  };
  const char* const kSorts[] = {"0", "70", "14", "23", "40", "56", "86", "1", "4"};
  for (const Input& input : kInputs) {
    for (const char* sort : kSorts) {
      std::vector<std::string> base{"-d", "3", "-s", sort};
      base.insert(base.end(), input.args.begin(), input.args.end());
      const RunResult all = run_zelk(base);
      ASSERT_EQ(all.status, 0) << all.err;
      const int total = alignment_count(all.out);
      for (const int n : {1, 2, 3, 10, total + 1}) {
        for (const char* threads : {"1", "4"}) {
          SCOPED_TRACE(std::string(input.name) + " -s " + sort + " -O " + std::to_string(n) +
                       " -j " + threads + " (" + std::to_string(total) + " alignments)");
          std::vector<std::string> args{"-j", threads, "-O", std::to_string(n)};
          args.insert(args.end(), base.begin(), base.end());
          const RunResult limited = run_zelk(args);
          EXPECT_EQ(limited.status, 0);
          EXPECT_EQ(limited.out, first_lines(all.out, n));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zelk::test
