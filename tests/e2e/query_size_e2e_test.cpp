// A comparison split by query chunk: the runs -S 1, -S 2, ... with
// --query-size set to the letters of the whole first file, joined in chunk
// order with one header, give the whole run's output byte for byte (same
// alignments, E-values and score thresholds). Without --query-size each
// chunk is a smaller query, so its threshold is lower and it keeps more.
// Fixtures: tests/e2e/data/make_parallel.py (seven query chunks against
// four subject chunks).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

constexpr int kQueryChunks = 7;

// Letters of a FASTA file of plain records (what the reader counts).
long letters_of(const std::string& path) {
  std::istringstream in(read_file(path));
  long n = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '>') n += static_cast<long>(line.size());
  }
  return n;
}

// The outputs of -S 1 ... -S kQueryChunks, in order, with the leading "#"
// header lines of all but the first dropped.
std::string joined_chunk_runs(const std::vector<std::string>& options,
                              const std::vector<std::string>& files, long query_size) {
  std::string joined;
  for (int k = 1; k <= kQueryChunks; ++k) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-S", std::to_string(k)});
    if (query_size > 0) args.insert(args.end(), {"--query-size", std::to_string(query_size)});
    args.insert(args.end(), files.begin(), files.end());
    const RunResult r = run_zelk(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    bool in_header = true;
    for (std::string line; std::getline(in, line);) {
      in_header = in_header && !line.empty() && line[0] == '#';
      if (k == 1 || !in_header) joined += line + "\n";
    }
  }
  return joined;
}

std::vector<std::string> with_files(std::vector<std::string> args,
                                    const std::vector<std::string>& files) {
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

TEST(QuerySize, ChunkRunsJoinIntoTheWholeRun) {
  const std::string q = data_path("parallel_query.fa");
  const std::vector<std::string> two_files{q, data_path("parallel_subject.fa")};
  const std::vector<std::string> one_file{q};
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> files;
  };
  const Case kCases[] = {
      {"tabular", {"-d", "2"}, two_files},
      {"light_tabular_query_chunks_first", {"-d", "3", "-s", "10"}, two_files},
      {"bed_tracks", {"-d", "4"}, two_files},
      {"alignments_by_both_chunks", {"-d", "1", "-s", "36"}, two_files},
      {"one_file_against_itself", {"-d", "2", "-r", "1"}, one_file},
  };
  const long letters = letters_of(q);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const RunResult whole = run_zelk(with_files(c.options, c.files));
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(joined_chunk_runs(c.options, c.files, letters), whole.out);
  }
}

TEST(QuerySize, ChunkRunsWithTheirOwnLengthKeepWeakerAlignments) {
  const std::vector<std::string> files{data_path("parallel_query.fa"),
                                       data_path("parallel_subject.fa")};
  const RunResult whole = run_zelk(with_files({"-d", "3"}, files));
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  const std::string own_length = joined_chunk_runs({"-d", "3"}, files, 0);
  EXPECT_GT(lines(own_length), lines(whole.out));
}

}  // namespace
}  // namespace zelk::test
