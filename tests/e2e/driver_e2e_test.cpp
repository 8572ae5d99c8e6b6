// Runs of the whole program that end in the driver's own checks: the query
// chunk range, the -S 0 warning, and the -o file that must never be an input.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kUsageFile = "usage.txt";

// The size test has to come first: with a suffix longer than the text, the unsigned subtraction
// would wrap to a huge position and compare would throw. An empty suffix matches every text.
bool ends_with(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Searched for as exact bytes, so the space before the newline counts. The two literals join into
// a single line.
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
    // Loaded afresh for each case because the replacement below edits the text in place.
    std::string usage = expected_text(kUsageFile);
    const std::string line = "first multi-fasta file (default 0)";
    // The stored usage text shows default 0. The first case runs with -S 3 and so expects
    // "(default 3)"; the second passes no -S and the replacement leaves the text as it was. If the
    // stored text loses this line, find returns npos and replace throws, which fails the test.
    usage.replace(usage.find(line), line.size(),
                  "first multi-fasta file (default " + std::to_string(c.selected) + ")");
    RunResult r = run_zelk(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the end of the stream is compared, so progress output written before the error block
    // does not matter.
    EXPECT_TRUE(ends_with(r.err, c.error + usage)) << r.err;
  }
}

TEST(DriverChecks, SlowWarningAppearsWithMinusSZeroEvenForOneChunk) {
  // No -S is passed here, so the warning has to come from the default value of 0.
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
  // rfind with position 0 can match only at the start, so this is a prefix test: the error must
  // come before any other output on the stream.
  EXPECT_EQ(r.err.rfind("** ERROR:\n  Output file \"./in.fa\" is one of the input files\n", 0), 0u)
      << r.err;
  // An exit status of 1 alone would not show this: the input could have been emptied before the
  // program gave up.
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
  // Same options and input as the run above, so the only difference is where the results go.
  RunResult to_file = run_zelk({"-d", "2", data_path("driver_two_chunks.fa"), "-o", path});
  EXPECT_EQ(to_stdout.status, 0);
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file(path), to_stdout.out);
}


// The progress line: 80 dots for the whole run, and the three stage texts
// once, right after the dots, only when one chunk is searched on both strands.
TEST(DriverProgress, EightyDotsAndTheStageTextsOnlyForOneChunkOnBothStrands) {
  const std::string stages =
      "\n\n grouping   ....  finished\n filtering   ...  finished\n sorting   .....  finished\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool stage_texts;
  };
  const std::string one = data_path("driver_one_chunk.fa");
  const std::string two = data_path("driver_two_chunks.fa");
  // Without -r both strands are searched, while -r 0 and -r 1 each leave one. Without -S every
  // chunk is searched, so those cases expect no stage texts even on both strands.
  const Case kCases[] = {
      {"one_chunk_both_strands", {"-S", "1", one}, true},
      {"second_chunk_both_strands", {"-S", "2", two}, true},
      {"one_chunk_forward_only", {"-S", "1", "-r", "0", one}, false},
      {"one_chunk_reverse_only", {"-S", "1", "-r", "1", one}, false},
      {"all_chunks", {two}, false},
      {"all_chunks_forward_only", {"-r", "0", two}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    RunResult r = run_zelk(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    // Everything before the run header.
    const std::string progress = r.err.substr(0, r.err.find("\n-------"));
    std::size_t dots = 0;
    for (char ch : progress) dots += ch == '.' ? 1 : 0;
    const std::string dot_line(80, '.');
    // The dots need not open the stream, as a warning may precede them. An 81st dot would show up
    // in the remainder, and a stray dot earlier would raise the total count.
    const std::size_t at = progress.find(dot_line);
    ASSERT_NE(at, std::string::npos) << progress;
    const std::string after = progress.substr(at + dot_line.size());
    if (c.stage_texts) {
      EXPECT_EQ(after, stages);
      EXPECT_EQ(dots, 80u + 12u);  // the stage texts hold 4 + 3 + 5 dots of their own
    } else {
      EXPECT_EQ(after, "");
      EXPECT_EQ(dots, 80u);
    }
  }
}

}  // namespace
}  // namespace zelk::test

namespace zelk::test {
namespace {

// -q leaves only the warnings on the standard error stream (no dots, stage
// messages, run header or report) and changes no result.
TEST(DriverChecks, QuietRunsWriteOnlyWarnings) {
  const std::string a = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
  const std::string b = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";
  const std::vector<std::vector<std::string>> kCases = {
      {"-S", "1"}, {"-d", "blast6"}, {"-j", "2", "-d", "2"}};
  for (const std::vector<std::string>& options : kCases) {
    std::vector<std::string> loud = options;
    loud.insert(loud.end(), {a, b});
    std::vector<std::string> quiet = loud;
    // With -q in front, quiet[1] is the first option of the case, which labels the trace below.
    quiet.insert(quiet.begin(), "-q");
    SCOPED_TRACE(quiet[1]);
    const RunResult l = run_zelk(loud);
    const RunResult q = run_zelk(quiet);
    ASSERT_EQ(l.status, 0) << l.err;
    ASSERT_EQ(q.status, 0) << q.err;
    EXPECT_EQ(q.out, l.out);
    std::string warnings;
    for (std::size_t pos = 0; pos < l.err.size();) {
      const std::size_t end = l.err.find('\n', pos);
      const std::string line = l.err.substr(pos, end - pos + 1);
      // Each line keeps its newline, so the warnings joined in order can be compared byte for byte
      // with the whole quiet stream.
      if (line.rfind("* Warning : ", 0) == 0) warnings += line;
      pos = end + 1;
    }
    // Shows that the loud run did print its report, so its absence from the quiet run means
    // something.
    EXPECT_NE(l.err.find("real-time spent"), std::string::npos);
    EXPECT_EQ(q.err, warnings);
  }
}

}  // namespace
}  // namespace zelk::test
