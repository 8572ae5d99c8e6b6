// The standard formats read by the real readers of each format, when they
// are installed (.ci/run installs samtools, bedtools and python3-biopython;
// each test skips cleanly without its tool): samtools view, sort, index and
// calmd (which must find NM unchanged), bedtools sort, bed12tobed6 and
// strand-aware intersect, and Biopython's MAF and BLAST tabular parsers.
// Inputs: the bundled example, whose alignments run on both strands over
// lowercase and N letters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

const std::string kExample1 = std::string(ZELK_SOURCE_DIR) + "/data/example1.fa";
const std::string kExample2 = std::string(ZELK_SOURCE_DIR) + "/data/example2.fa";

bool shell_ok(const std::string& command) {
  return std::system(("/bin/sh -c '" + command + "' >/dev/null 2>&1").c_str()) == 0;
}

bool have(const std::string& tool) { return shell_ok("command -v " + tool); }

// Runs a shell command line; its standard output, or a failure naming it.
std::string shell(const std::string& command, const std::string& dir) {
  const std::string out = dir + "/shell.out", err = dir + "/shell.err";
  const int status =
      std::system(("cd " + dir + " && (" + command + ") >" + out + " 2>" + err).c_str());
  EXPECT_EQ(status, 0) << command << "\n" << read_file(err);
  return read_file(out);
}

std::string zelk_output(const std::string& mode, const std::string& dir) {
  const RunResult r = run_zelk({"-q", "-d", mode, kExample1, kExample2});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string path = dir + "/hits." + mode;
  write_file(path, r.out);
  return r.out;
}

long count_lines(const std::string& text, const std::string& skip_prefix = "") {
  std::istringstream in(text);
  std::string line;
  long n = 0;
  while (std::getline(in, line)) {
    if (skip_prefix.empty() || line.rfind(skip_prefix, 0) != 0) ++n;
  }
  return n;
}

// The alignments of the example (one line each in blast6).
long alignment_count(const std::string& dir) { return count_lines(zelk_output("blast6", dir)); }

TEST(FormatReaders, SamtoolsSortsIndexesAndFindsNmUnchanged) {
  if (!have("samtools")) GTEST_SKIP() << "samtools is not installed";
  const std::string dir = make_temp_dir();
  const std::string sam = zelk_output("sam", dir);
  const long records = count_lines(sam, "@");
  ASSERT_GT(records, 0);
  EXPECT_EQ(records, alignment_count(dir));
  write_file(dir + "/ref.fa", read_file(kExample2));
  shell("samtools view -b -o hits.bam hits.sam", dir);
  shell("samtools sort -o sorted.bam hits.bam", dir);
  shell("samtools index sorted.bam", dir);
  EXPECT_EQ(count_lines(shell("samtools view sorted.bam", dir)), records);
  EXPECT_EQ(shell("samtools idxstats sorted.bam | cut -f 1,2", dir),
            "descendant_1\t4500\ndescendant_2\t4800\ndescendant_3\t4181\n*\t0\n");
  // calmd recomputes NM from the reference and warns where it differs.
  shell("samtools calmd sorted.bam ref.fa > calmd.sam 2> calmd.err", dir);
  EXPECT_EQ(read_file(dir + "/calmd.err").find("different NM"), std::string::npos)
      << read_file(dir + "/calmd.err");
  EXPECT_EQ(shell("samtools view sorted.bam | grep -o \"NM:i:[0-9]*\"", dir),
            shell("grep -v \"^@\" calmd.sam | grep -o \"NM:i:[0-9]*\"", dir));
}

TEST(FormatReaders, BedtoolsSortsSplitsAndIntersectsByStrand) {
  if (!have("bedtools")) GTEST_SKIP() << "bedtools is not installed";
  const std::string dir = make_temp_dir();
  const std::string bed = zelk_output("bed12", dir);
  const long lines = count_lines(bed);
  ASSERT_GT(lines, 0);
  EXPECT_EQ(count_lines(shell("bedtools sort -i hits.bed12", dir)), lines);
  // One BED6 line per block.
  long blocks = 0;
  std::istringstream in(bed);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string f;
    for (int k = 0; k < 10; ++k) fields >> f;
    blocks += std::stol(f);
  }
  const std::string bed6 = shell("bedtools bed12tobed6 -i hits.bed12", dir);
  EXPECT_EQ(count_lines(bed6), blocks);
  // Same strand: every alignment meets itself. Column 6 is the strand:
  // against a copy with the strands flipped, -s finds what -S (opposite
  // strands) finds against the original, and that is not everything.
  EXPECT_EQ(count_lines(shell("bedtools intersect -s -split -u -a hits.bed12 -b hits.bed12", dir)),
            lines);
  shell(
      "sed -e \"s/\\t+\\t/\\tplus\\t/\" -e \"s/\\t-\\t/\\t+\\t/\" -e \"s/\\tplus\\t/\\t-\\t/\" "
      "hits.bed12 > flipped.bed",
      dir);
  const std::string opposite =
      shell("bedtools intersect -S -split -u -a hits.bed12 -b hits.bed12", dir);
  EXPECT_EQ(shell("bedtools intersect -s -split -u -a hits.bed12 -b flipped.bed", dir), opposite);
  EXPECT_LT(count_lines(opposite), lines);
}

// A Python that has Biopython, if any.
std::string biopython() {
  for (const char* python : {"python3", "/usr/bin/python3"}) {
    if (shell_ok(std::string(python) + " -c \"import Bio\"")) return python;
  }
  return "";
}

TEST(FormatReaders, BiopythonReadsMafAndBlastTabular) {
  const std::string python = biopython();
  if (python.empty()) GTEST_SKIP() << "Biopython is not installed";
  const std::string dir = make_temp_dir();
  const long alignments = alignment_count(dir);
  ASSERT_GT(alignments, 0);
  zelk_output("maf", dir);
  write_file(
      dir + "/read.py",
      "import sys\n"
      "from Bio import AlignIO, SearchIO\n"
      "blocks = list(AlignIO.parse('hits.maf', 'maf'))\n"
      "for b in blocks:\n"
      "    assert len(b) == 2 and len(b[0].seq) == len(b[1].seq)\n"
      "    for r in b:\n"
      "        assert r.annotations['size'] == len(str(r.seq).replace('-', ''))\n"
      "hsps = [h for q in SearchIO.parse('hits.blast6', 'blast-tab') for hit in q for h in hit]\n"
      "print(len(blocks), len(hsps))\n");
  const std::string counts = std::to_string(alignments) + " " + std::to_string(alignments) + "\n";
  EXPECT_EQ(shell(python + " read.py", dir), counts);
}

}  // namespace
}  // namespace zelk::test
