// The Snakemake workflows of workflow/: a comparison split by query chunk
// gives the whole run's output byte for byte, and all against all gives
// every pair's direct run and a summary row per pair. The runs need
// snakemake (skipped without it); the plan's chunk and letter counts need
// only python3 and are checked against zelk's own run header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kSource = ZELK_SOURCE_DIR;

bool have(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null 2>&1").c_str()) == 0;
}

#define REQUIRE_SNAKEMAKE() \
  if (!have("snakemake")) GTEST_SKIP() << "snakemake is not installed"

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Shell {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs a shell command in dir, capturing what it writes.
Shell shell(const std::string& dir, const std::string& command) {
  const std::string log = dir + "/command.log";
  Shell r;
  const int raw =
      std::system(("cd " + quoted(dir) + " && " + command + " > " + quoted(log) + " 2>&1").c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.output = read_file(log);
  return r;
}

// snakemake on workflow/Snakefile with --cores 2, in dir (its .snakemake/ goes
// there), with the config entries given; zelk= is the built binary.
Shell snakemake(const std::string& dir, const std::vector<std::string>& config) {
  std::string command = "snakemake -q -s " + quoted(kSource + "/workflow/Snakefile") +
                        " --cores 2 --config " + quoted("zelk=" + std::string(ZELK_BINARY));
  for (const std::string& entry : config) command += " " + quoted(entry);
  return shell(dir, command);
}

std::vector<std::string> split_words(const std::string& options) {
  std::istringstream in(options);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string direct_run(const std::string& options, const std::vector<std::string>& files) {
  std::vector<std::string> args = split_words(options);
  args.insert(args.end(), files.begin(), files.end());
  const RunResult r = run_zelk(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(Workflow, SplitRunEqualsTheWholeRun) {
  REQUIRE_SNAKEMAKE();
  const std::string q = data_path("parallel_query.fa");  // seven chunks
  const std::string s = data_path("parallel_subject.fa");
  // The same chunks named "#pq1" ...: their mode 2 lines start with '#' like
  // the header, which the join must still tell apart.
  const std::string hash_named = make_temp_dir() + "/hash_named.fa";
  write_file(hash_named, std::regex_replace(read_file(q), std::regex(">"), ">#"));
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the query, and the subject unless compared with itself
    const char* options;
    const char* batch;
  };
  const Case kCases[] = {
      {"tabular_one_chunk_per_job", {q, s}, "-d 2", "1"},
      {"bed_tracks_three_chunks_per_job", {q, s}, "-d 4 -s 30", "3"},
      {"names_starting_with_the_header_character", {hash_named, s}, "-d 2 -s 10", "2"},
      // The @PG line of the chunk runs shows their -S; the join writes the whole run's.
      {"sam_header_with_the_whole_command_line", {q, s}, "-d sam", "2"},
      {"maf_header_of_two_lines", {q, s}, "-d maf -s 78", "4"},
      {"query_against_itself", {q}, "-d 2", "3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    std::vector<std::string> config{"query=" + c.files[0], "out=" + dir + "/out",
                                    std::string("options=") + c.options,
                                    std::string("batch=") + c.batch};
    if (c.files.size() == 2) config.push_back("subject=" + c.files[1]);
    const Shell run = snakemake(dir, config);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir + "/out/result.txt"), direct_run(c.options, c.files));
  }
}

TEST(Workflow, SplitRefusesWhatAChunkRunCannotReproduce) {
  REQUIRE_SNAKEMAKE();
  const std::string q = data_path("parallel_query.fa");
  const std::string s = data_path("parallel_subject.fa");
  struct Case {
    const char* name;
    const char* options;
    const char* message;
  };
  const Case kCases[] = {
      {"sort_across_query_chunks", "-s 40", "-s 40 orders the alignments across query chunks"},
      {"output_limit", "-d 2 -O 5", "\"-O\" cannot be given in options"},
      {"selected_chunk", "-S 2", "\"-S\" cannot be given in options"},
      {"pattern_cut_by_yaml", "-p ##-#", "quote a value holding '#' for YAML"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = make_temp_dir();
    const Shell run = snakemake(dir, {"query=" + q, "subject=" + s, "out=" + dir + "/out",
                                      std::string("options=") + c.options});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

// Covered letters of each sequence name, from BED-like lines (-d 4: query
// name, 0-based start and end, strand, subject start and end) and the
// blastlike lines' subject names, in the same order.
struct Coverage {
  std::map<std::string, std::vector<std::pair<long, long>>> query, subject;
  static long covered(const std::map<std::string, std::vector<std::pair<long, long>>>& spans) {
    long total = 0;
    for (auto [name, list] : spans) {
      std::sort(list.begin(), list.end());
      long end = -1;
      for (const auto& [lo, hi] : list) {
        if (hi > end) total += hi - std::max(lo, end);
        end = std::max(end, hi);
      }
    }
    return total;
  }
};

std::vector<std::vector<std::string>> fields_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("track", 0) == 0) continue;
    std::vector<std::string> row;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

TEST(Workflow, AllAgainstAllGivesEveryPairsDirectRunAndItsSummary) {
  REQUIRE_SNAKEMAKE();
  const std::string genomes = make_temp_dir();
  // Three genomes, one gzip-compressed; the other file is no FASTA file.
  const std::string a = genomes + "/a.fa", b = genomes + "/b.fasta.gz", c = genomes + "/c.fna";
  write_file(a, read_file(data_path("parallel_query.fa")));
  ASSERT_EQ(
      std::system(
          ("gzip -c " + quoted(data_path("parallel_subject.fa")) + " > " + quoted(b)).c_str()),
      0);
  write_file(c, read_file(kSource + "/data/example1.fa"));
  write_file(genomes + "/notes.txt", "not a genome\n");
  const std::map<std::string, std::string> files{{"a", a}, {"b", b}, {"c", c}};
  const std::vector<std::pair<std::string, std::string>> pairs{{"a", "b"}, {"a", "c"}, {"b", "c"}};

  for (const char* options : {"-d 2", "-d 1 -r 0"}) {
    SCOPED_TRACE(options);
    const std::string dir = make_temp_dir();
    const Shell run = snakemake(
        dir, {"genomes=" + genomes, "out=" + dir + "/out", std::string("options=") + options});
    ASSERT_EQ(run.status, 0) << run.output;
    // The dot plots come with zelk's --dotplot, from the same run.
    const bool dotplot = run_zelk({"-h"}).err.find("--dotplot") != std::string::npos;
    for (const auto& [x, y] : pairs) {
      SCOPED_TRACE(x + "__" + y);
      const std::string pair = dir + "/out/pairs/" + x + "__" + y;
      EXPECT_EQ(read_file(pair + ".txt"), direct_run(options, {files.at(x), files.at(y)}));
      if (dotplot) {
        const std::string svg = dir + "/direct.svg";
        direct_run(std::string(options) + " --dotplot " + svg, {files.at(x), files.at(y)});
        EXPECT_EQ(read_file(pair + ".svg"), read_file(svg));
      }
    }

    auto summary = fields_of(read_file(dir + "/out/summary.tsv"));
    ASSERT_EQ(summary.size(), pairs.size() + 1);
    EXPECT_EQ(summary[0][0], "genome_a");
    summary.erase(summary.begin());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const auto& [x, y] = pairs[i];
      SCOPED_TRACE(x + "__" + y);
      const std::vector<std::string>& row = summary[i];
      ASSERT_EQ(row.size(), 9u);
      EXPECT_EQ(row[0], x);
      EXPECT_EQ(row[1], y);
      // Lengths as zelk's run header gives them.
      const RunResult header = run_zelk({"-d", "0", files.at(x), files.at(y)});
      const std::regex sizes(R"(overall size : ([0-9]+) bp)");
      std::vector<std::string> lengths;
      for (std::sregex_iterator it(header.err.begin(), header.err.end(), sizes), end; it != end;
           ++it) {
        lengths.push_back((*it)[1]);
      }
      ASSERT_EQ(lengths.size(), 2u);
      EXPECT_EQ(row[2], lengths[0]);
      EXPECT_EQ(row[3], lengths[1]);
      // Count and coverage from the pair's BED-like and blastlike lines.
      const auto bed =
          fields_of(direct_run(std::string(options) + " -d 4", {files.at(x), files.at(y)}));
      const auto tab =
          fields_of(direct_run(std::string(options) + " -d 2", {files.at(x), files.at(y)}));
      ASSERT_EQ(bed.size(), tab.size());
      EXPECT_EQ(row[4], std::to_string(bed.size()));
      Coverage cov;
      double bits = 0;
      for (std::size_t k = 0; k < bed.size(); ++k) {
        cov.query[bed[k][0]].emplace_back(std::stol(bed[k][1]), std::stol(bed[k][2]));
        cov.subject[tab[k][1]].emplace_back(std::stol(bed[k][4]), std::stol(bed[k][5]));
        bits += std::stod(tab[k][11]);
      }
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.6f",
                    static_cast<double>(Coverage::covered(cov.query)) / std::stod(lengths[0]));
      EXPECT_EQ(row[5], expected);
      std::snprintf(expected, sizeof expected, "%.6f",
                    static_cast<double>(Coverage::covered(cov.subject)) / std::stod(lengths[1]));
      EXPECT_EQ(row[6], expected);
      // Mode 2's bit scores keep three digits; the summary sums six.
      EXPECT_NEAR(std::stod(row[8]), bits, 0.005 * bits + 0.5);
    }
  }
}

// The plan's counts follow the reader: letters before the first header belong
// to no chunk and are not counted, a header without letters is no chunk,
// '\r' ends a line, '#' and ':' start headers too, N and lowercase are letters.
TEST(Workflow, PlanCountsChunksAndLettersAsZelkReadsThem) {
  if (!have("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string dir = make_temp_dir();
  const std::string seq = "ACGTTGCAAGGCTTACCGATNNacgtgtacgatcgatgc";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case kCases[] = {
      {"plain", ">a\n" + seq + "\n>b\n" + seq + seq + "\n"},
      {"letters_before_the_first_header", seq + "\n>a\n" + seq + "\n"},
      {"empty_records_and_other_header_characters",
       ">a\n\n>b\n" + seq + "\n:c\n" + seq + "\n#d\n>e\n"},
      {"carriage_returns", ">a\r" + seq + "\r>b\r\n" + seq + "\r\n"},
      {"no_header", seq + "\n" + seq + "\n"},
      {"invalid_characters", ">a\n" + seq + "-123*\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string fasta = dir + "/query.fa";
    write_file(fasta, c.text);
    const Shell plan =
        shell(dir, "python3 " + quoted(kSource + "/workflow/scripts/fasta_counts.py") + " " +
                       quoted(fasta));
    ASSERT_EQ(plan.status, 0) << plan.output;
    const RunResult run = run_zelk({"-d", "0", fasta, data_path("parallel_subject.fa")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::regex first(
        R"(first DNA file : ".*", ([0-9]+) chunk\(s\), \(overall size : ([0-9]+) bp)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m, first)) << run.err;
    EXPECT_EQ(plan.output, m[1].str() + "\t" + m[2].str() + "\n");
  }
}

}  // namespace
}  // namespace zelk::test
