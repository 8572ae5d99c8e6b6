// Runs of the whole program that end in the driver's own checks: the query
// chunk range, the -S 0 warning, and the -o file that must never be an input.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kUsageFile = "usage.txt";

bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char kSlowWarning[] =
    "* Warning : \"the -S 0 parameter enumerates all the first file chunks, indexing one at a "
    "time : it can be slow !!\" \n";

TEST(DriverChecks, ChunkRangeErrorsEndWithTheErrorBlockAndStatusOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error;
    int selected;  // the usage text shows the -S value as its default
  };
  const std::string two = data_path("driver_two_chunks.fa");
  const std::string short3 = data_path("driver_short_third.fa");
  const Case kCases[] = {
      {"selected_chunk_beyond_the_last",
       {"-S", "3", two},
       "** ERROR:\n  selected fastachunk does not exist in\"" + two +
           "\" file , please check your -S parameter\n",
       3},
      {"third_chunk_too_short",
       {short3},
       "** ERROR:\n  selected query chunk \"" + short3 +
           "\" is too small to be indexed, please change the seed with the -p ##-# parameter\n",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string usage = expected_text(kUsageFile);
    const std::string line = "first multi-fasta file (default 0)";
    usage.replace(usage.find(line), line.size(),
                  "first multi-fasta file (default " + std::to_string(c.selected) + ")");
    RunResult r = run_zelk(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ends_with(r.err, c.error + usage)) << r.err;
  }
}

TEST(DriverChecks, SlowWarningAppearsWithMinusSZeroEvenForOneChunk) {
  RunResult all = run_zelk({"-d", "3", data_path("driver_one_chunk.fa")});
  EXPECT_EQ(all.status, 0);
  EXPECT_NE(all.err.find(kSlowWarning), std::string::npos);
  RunResult one = run_zelk({"-d", "3", "-S", "1", data_path("driver_one_chunk.fa")});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err.find(kSlowWarning), std::string::npos);
}

TEST(DriverChecks, OutputFileNeverOverwritesAnInput) {
  const std::string dir = make_temp_dir();
  const std::string input = dir + "/in.fa";
  const std::string original = read_file(data_path("driver_one_chunk.fa"));
  write_file(input, original);
  // The same file under another spelling is still the same file.
  RunResult r = run_zelk({"in.fa", "-o", "./in.fa"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("** ERROR:\n  Output file \"./in.fa\" is one of the input files\n", 0), 0u)
      << r.err;
  EXPECT_EQ(read_file(input), original);
}

TEST(DriverChecks, OutputFileInAMissingFolderCannotBeCreated) {
  RunResult r = run_zelk({data_path("driver_one_chunk.fa"), "-o", "/nonexistent-dir/out.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("** ERROR:\n  Can't create file \"/nonexistent-dir/out.txt\"\n", 0), 0u)
      << r.err;
}

TEST(DriverChecks, OutputFileReceivesWhatStandardOutputWould) {
  const std::string dir = make_temp_dir();
  const std::string path = dir + "/out.txt";
  RunResult to_stdout = run_zelk({"-d", "2", data_path("driver_two_chunks.fa")});
  RunResult to_file = run_zelk({"-d", "2", data_path("driver_two_chunks.fa"), "-o", path});
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(path), to_stdout.out);
}

}  // namespace
}  // namespace zelk::test
