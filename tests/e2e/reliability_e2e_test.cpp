// Runs of the whole program on the inputs an unattended pipeline may hand
// it: odd line ends and bytes, huge lines and headers, chunks too short for
// the seeds, sequences without a usable base, the same data twice. Nothing
// may crash, every failure ends with its message and status 1, and every
// success with status 0. Also: two runs give the same bytes, -o gives what
// the standard output gives, and the -o file is never damaged by a failed
// or unwritable run.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"

extern char** environ;

namespace zelk::test {
namespace {

// Random bases from a fixed linear congruential generator: the same
// sequence on every machine.
std::string random_dna(std::size_t n, std::uint32_t seed) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s += "ACGT"[(seed >> 16) & 3];
  }
  return s;
}

const std::string kSeq = random_dna(300, 7);
const std::string kSeqLength = std::to_string(kSeq.size());

std::string lowercase(std::string s) {
  for (char& c : s) c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The first `n` tab-separated fields of every result line (the header too).
std::string fields(const std::string& out, int n) {
  std::istringstream in(out);
  std::string line, all;
  while (std::getline(in, line)) {
    std::size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; ++i) {
      end = line.find('\t', i == 0 ? 0 : end + 1);
    }
    all += line.substr(0, end) + "\n";
  }
  return all;
}

const char kLightHeader[] =
    "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value\n";
const char kFieldsHeader[] =
    "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap openings, q. "
    "start, q. end, s. start, s. end, e-value, bit score\n";

std::string invalid_char(const std::string& file, unsigned char c, const std::string& hex,
                         long line, long column) {
  return "* Warning : file \"" + file + "\" : invalid character '" + std::string(1, static_cast<char>(c)) +
         "' (\"0x" + hex + "\") on line " + std::to_string(line) + ", column " +
         std::to_string(column) + " (ignored and not reported anymore on this file)\n";
}

// The one alignment of a sequence with an identical copy, forward strand,
// in the first seven fields of mode 3.
std::string whole_copy(std::size_t n) {
  const std::string l = std::to_string(n);
  return std::string(kLightHeader).substr(0, std::string(kLightHeader).find("\tbit")) + "\n" +
         "1\t" + l + "\t1\t" + l + "\t" + l + "\t" + l + "\tf\n";
}

struct Case {
  const char* name;
  std::map<std::string, std::string> files;  // written to a fresh folder
  std::vector<std::string> args;             // run in that folder
  int status;
  std::vector<std::string> err_has;  // texts that the standard error stream holds
  int out_fields;  // compare only these leading fields of each line (0: all, -1: none)
  std::string out;                   // expected results
};

std::vector<Case> cases() {
  const std::string ref = ">ref\n" + kSeq + "\n";
  std::string odd_bytes = ">a\n" + kSeq.substr(0, 100) + "\xC3\xA9";
  odd_bytes += '\0';
  odd_bytes += kSeq.substr(100) + "\n";
  std::string ten_mb = ">big\n" + kSeq + std::string(10u << 20, 'N');  // no newline at the end
  const std::string too_small =
      "** ERROR:\n  selected query chunk \"in.fa\" is too small to be indexed, please change the "
      "seed with the -p ##-# parameter\n";
  return {
      {"letters_before_the_first_header_are_given_up",
       {{"in.fa", "ACGTTTGA\n>a\n" + kSeq + "\n"}, {"ref.fa", ref}},
       {"-r", "0", "-d", "3", "in.fa", "ref.fa"},
       0,
       {},
       7,
       whole_copy(kSeq.size())},
      {"headers_only_after_the_letters_leave_one_chunk_named_by_the_file",
       {{"in.fa", kSeq.substr(0, 150) + "\n" + kSeq.substr(150) + "\n>x\n>y\n"}, {"ref.fa", ref}},
       {"-r", "0", "-d", "2", "in.fa", "ref.fa"},
       0,
       {},
       2,
       std::string(kFieldsHeader) + "in.fa\tref\n"},
      {"nul_and_non_ascii_bytes_are_skipped_with_one_warning_each",
       {{"in.fa", odd_bytes}, {"ref.fa", ref}},
       {"-r", "0", "-d", "3", "in.fa", "ref.fa"},
       0,
       {invalid_char("in.fa", 0xC3, "C3", 2, 101) + invalid_char("in.fa", 0xA9, "A9", 2, 102) +
        invalid_char("in.fa", 0, " 0", 2, 103)},
       7,
       whole_copy(kSeq.size())},
      {"ten_megabyte_line_without_a_newline",
       {{"in.fa", ten_mb}, {"ref.fa", ref}},
       {"-r", "0", "-d", "3", "in.fa", "ref.fa"},
       0,
       {},
       7,
       whole_copy(kSeq.size())},
      {"header_of_100_kb_is_cut_to_1024_characters",
       {{"in.fa", ">" + std::string(100000, 'h') + "\n" + kSeq + "\n"}, {"ref.fa", ref}},
       {"-r", "0", "-d", "2", "in.fa", "ref.fa"},
       0,
       {},
       2,
       std::string(kFieldsHeader) + std::string(1024, 'h') + "\tref\n"},
      {"selected_chunk_shorter_than_the_seeds",
       {{"in.fa", ">a\n" + kSeq + "\n>b\nACGTACGTAC\n"}},
       {"-S", "2", "in.fa"},
       1,
       {too_small},
       0,
       ""},
      {"selecting_a_long_chunk_ignores_a_short_one",
       {{"in.fa", ">a\n" + kSeq + "\n>b\nACGTACGTAC\n"}},
       {"-S", "1", "-d", "3", "in.fa"},
       0,
       {},
       -1,
       ""},
      {"single_letter_query_is_too_small",
       {{"in.fa", "A\n"}, {"ref.fa", ref}},
       {"in.fa", "ref.fa"},
       1,
       {too_small},
       0,
       ""},
      {"single_letter_file_alone_has_no_lambda",
       {{"in.fa", "A\n"}},
       {"in.fa"},
       1,
       {"* Error : \"Lambda value cannot be computed\\n\""},
       0,
       ""},
      {"all_n_query_finds_nothing",
       {{"in.fa", ">n\n" + std::string(500, 'N') + "\n"}, {"ref.fa", ref}},
       {"-d", "2", "in.fa", "ref.fa"},
       0,
       {},
       0,
       kFieldsHeader},
      {"all_n_single_file_uses_uniform_frequencies_and_finds_nothing",
       {{"in.fa", ">n\n" + std::string(500, 'N') + "\n"}},
       {"-d", "2", "in.fa"},
       0,
       {},
       0,
       kFieldsHeader},
      {"all_lowercase_with_l_has_no_seed",
       {{"in.fa", ">low\n" + lowercase(kSeq) + "\n"}, {"ref.fa", ">ref\n" + lowercase(kSeq) + "\n"}},
       {"-l", "-d", "3", "in.fa", "ref.fa"},
       0,
       {},
       0,
       kLightHeader},
      {"all_lowercase_without_l_is_searched",
       {{"in.fa", ">low\n" + lowercase(kSeq) + "\n"}, {"ref.fa", ">ref\n" + lowercase(kSeq) + "\n"}},
       {"-r", "0", "-d", "3", "in.fa", "ref.fa"},
       0,
       {},
       7,
       whole_copy(kSeq.size())},
      {"identical_files_align_whole",
       {{"in.fa", ">in\n" + kSeq + "\n"}, {"ref.fa", ref}},
       {"-r", "0", "-d", "3", "in.fa", "ref.fa"},
       0,
       {},
       7,
       whole_copy(kSeq.size())},
  };
}

TEST(ReliabilityE2E, OddInputEndsWithStatusAndMessage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    for (const auto& [name, text] : c.files) write_file(dir + "/" + name, text);
    const RunResult r = run_zelk(c.args, dir);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& text : c.err_has) {
      EXPECT_NE(r.err.find(text), std::string::npos) << "missing: " << text << "\nin: " << r.err;
    }
    if (c.status != 0) {
      EXPECT_EQ(r.out, "");
    } else if (c.out_fields < 0) {
      EXPECT_EQ(r.err.find("* Error"), std::string::npos) << r.err;
    } else if (c.out_fields == 0) {
      EXPECT_EQ(r.out, c.out);
    } else {
      EXPECT_EQ(fields(r.out, c.out_fields), c.out) << r.out;
    }
  }
}

// LF, CR and CRLF files hold the same chunks: the results are the same bytes.
TEST(ReliabilityE2E, LineEndsDoNotChangeTheResults) {
  const std::string dir = make_temp_dir();
  const std::string other = random_dna(200, 11) + kSeq.substr(40, 200) + random_dna(100, 13);
  std::string outputs[3];
  const char* ends[3] = {"\n", "\r", "\r\n"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::string e = ends[i];
    std::string q = ">q one" + e;
    for (std::size_t p = 0; p < kSeq.size(); p += 60) q += kSeq.substr(p, 60) + e;
    write_file(dir + "/q.fa", q);
    write_file(dir + "/s.fa", ">s" + e + other + e);
    const RunResult r = run_zelk({"-d", "1", "q.fa", "s.fa"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    outputs[i] = r.out;
  }
  std::filesystem::remove_all(dir);
  EXPECT_NE(outputs[0].find("* \"q_one\" (300 bp) / \"s\" (500 bp)\n"), std::string::npos)
      << outputs[0];
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);
}

// The same file named twice is read as two files with the same content.
TEST(ReliabilityE2E, FileGivenTwiceEqualsTwoCopies) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.fa", ">a\n" + kSeq + "\n");
  write_file(dir + "/b.fa", ">a\n" + kSeq + "\n");
  const RunResult twice = run_zelk({"-d", "1", "a.fa", "a.fa"}, dir);
  const RunResult copies = run_zelk({"-d", "1", "a.fa", "b.fa"}, dir);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(copies.status, 0) << copies.err;
  EXPECT_NE(twice.out.find("*(1-300)(1-300)"), std::string::npos) << twice.out;
  EXPECT_EQ(twice.out, copies.out);
}

// Two runs give the same results and the same report (timings masked), and
// -o writes what the standard output shows, in every mode, on the bundled
// example and on one file compared with itself.
TEST(ReliabilityE2E, RunsAreDeterministicAndOutputFileEqualsStandardOutput) {
  const std::string ex1 = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
  const std::string ex2 = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";
  const std::string dir = make_temp_dir();
  struct Run {
    std::vector<std::string> files;
    const char* modes;
  };
  const Run kRuns[] = {{{ex1, ex2}, "012345"}, {{ex1}, "13"}};
  for (const Run& run : kRuns) {
    for (const char* m = run.modes; *m != '\0'; ++m) {
      std::vector<std::string> args{"-d", std::string(1, *m)};
      args.insert(args.end(), run.files.begin(), run.files.end());
      SCOPED_TRACE("-d " + std::string(1, *m) + " on " + std::to_string(run.files.size()) +
                   " file(s)");
      const RunResult first = run_zelk(args);
      const RunResult second = run_zelk(args);
      args.insert(args.end(), {"-o", dir + "/out.txt"});
      const RunResult to_file = run_zelk(args);
      ASSERT_EQ(first.status, 0) << first.err;
      EXPECT_EQ(second.status, 0);
      EXPECT_EQ(to_file.status, 0);
      EXPECT_EQ(second.out, first.out);
      EXPECT_EQ(mask_timings(second.err), mask_timings(first.err));
      EXPECT_EQ(to_file.out, "");
      EXPECT_EQ(read_file(dir + "/out.txt"), first.out);
    }
  }
  std::filesystem::remove_all(dir);
}

// Runs the binary with its standard output sent to `stdout_path`.
int run_with_stdout(const std::vector<std::string>& args, const std::string& stdout_path,
                    std::string* err) {
  const std::string dir = make_temp_dir();
  const std::string err_path = dir + "/stderr";
  std::vector<std::string> argv_s{ZELK_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_s) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path.c_str(), O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  *err = read_file(err_path);
  std::filesystem::remove_all(dir);
  return status;
}

TEST(OutputSafety, FailedRunLeavesTheOutputFileAndNoTemporaryFile) {
  const std::string dir = make_temp_dir();
  // The first chunk is searched, the second is too short: the run fails
  // after it has results in hand.
  write_file(dir + "/in.fa", ">a\n" + kSeq + "\n>b\nACGTACGTAC\n");
  write_file(dir + "/ref.fa", ">ref\n" + kSeq + "\n");
  write_file(dir + "/out.txt", "results of an earlier run\n");
  const RunResult r = run_zelk({"-o", "out.txt", "in.fa", "ref.fa"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("** ERROR:\n  selected query chunk \"in.fa\" is too small"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir + "/out.txt"), "results of an earlier run\n");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in.fa", "out.txt", "ref.fa"}));
  std::filesystem::remove_all(dir);
}

TEST(OutputSafety, WriteErrorsEndWithStatusOneAndAMessage) {
  const std::string in = data_path("driver_one_chunk.fa");
  std::string err;
  EXPECT_EQ(run_with_stdout({"-d", "3", "-o", "/dev/full", in}, "/dev/null", &err), 1);
  EXPECT_NE(err.find("* Error : could not write the results to \"/dev/full\"\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(run_with_stdout({"-d", "3", in}, "/dev/full", &err), 1);
  EXPECT_NE(err.find("* Error : could not write the results to \"the standard output\"\n"),
            std::string::npos)
      << err;
}

TEST(OutputSafety, FifoTargetIsWrittenDirectly) {
  const std::string dir = make_temp_dir();
  const std::string fifo = dir + "/results.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string in = data_path("driver_two_chunks.fa");
  std::string received;
  std::thread reader([&] { received = read_file(fifo); });
  const RunResult r = run_zelk({"-d", "3", "-o", fifo, in});
  reader.join();
  const RunResult plain = run_zelk({"-d", "3", in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(received, plain.out);
  EXPECT_NE(received.find("# q. start,"), std::string::npos);
  struct stat st {};
  EXPECT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // still the FIFO, not replaced by a file
  std::filesystem::remove_all(dir);
}

// /dev/fd/1 rather than /dev/stdout: a fault here then fails to create its
// temporary in /proc instead of replacing /dev/stdout of a root test run.
TEST(OutputSafety, DescriptorNamesAreWrittenDirectly) {
  const std::string dir = make_temp_dir();
  const std::string in = data_path("driver_two_chunks.fa");
  const std::string target = dir + "/stdout.txt";
  write_file(target, "");
  std::string err;
  ASSERT_EQ(run_with_stdout({"-d", "3", "-o", "/dev/fd/1", in}, target, &err), 0) << err;
  EXPECT_EQ(read_file(target), run_zelk({"-d", "3", in}).out);
  std::filesystem::remove_all(dir);
}

// A run blocked on reading its input (a FIFO that this test holds open and
// never writes) has made its temporary result file and dot plot already.
// Each signal must remove both, still end the run by that signal, and leave
// the earlier -o file and picture as they were.
TEST(OutputSafety, SignalsRemoveTheTemporaryAndKeepTheOutputFile) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    const std::string dir = make_temp_dir();
    ASSERT_EQ(::mkfifo((dir + "/in.fa").c_str(), 0600), 0);
    const int writer = ::open((dir + "/in.fa").c_str(), O_RDWR);  // opens do not block
    ASSERT_GE(writer, 0);
    write_file(dir + "/ref.fa", ">ref\n" + kSeq + "\n");
    write_file(dir + "/out.txt", "results of an earlier run\n");
    write_file(dir + "/plot.svg", "picture of an earlier run\n");
    std::vector<std::string> argv_s{
        ZELK_BINARY,       "-o",           dir + "/out.txt", "--dotplot",
        dir + "/plot.svg", dir + "/in.fa", dir + "/ref.fa"};
    std::vector<char*> argv;
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const int fd : {0, 1, 2}) {
      posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The run gets the default actions even if this test runs under nohup.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, s);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    auto has_temporary = [&] {
      int found = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("out.txt.zelk-", 0) == 0 || name.rfind("plot.svg.zelk-", 0) == 0) ++found;
      }
      return found == 2;
    };
    for (int i = 0; i < 6000 && !has_temporary(); ++i) ::usleep(5000);
    EXPECT_TRUE(has_temporary());
    ::kill(pid, sig);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ::close(writer);
    EXPECT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == sig) << "status " << wstatus;
    EXPECT_EQ(read_file(dir + "/out.txt"), "results of an earlier run\n");
    EXPECT_EQ(read_file(dir + "/plot.svg"), "picture of an earlier run\n");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in.fa", "out.txt", "plot.svg", "ref.fa"}));
    std::filesystem::remove_all(dir);
  }
}

}  // namespace
}  // namespace zelk::test
