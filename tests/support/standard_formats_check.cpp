/*
 * Rebuilds, from each alignment's gapped letters and record, the fields that five output formats
 * must hold, then runs the program once per format and compares them through GoogleTest.
 * figures_of walks an alignment's columns once, and its counts, CIGAR and blocks serve SAM, PAF,
 * blast6 and BED12, while MAF is compared with the gapped rows directly. Output item i is matched
 * with alignment i, so order matters as much as content. Coordinates arrive 0-based and half-open
 * on the query as searched. For strand 'r', PAF, blast6 and BED12 turn them round with L - x,
 * whereas SAM and MAF take them as they are.
 */
#include "support/standard_formats_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "support/run_binary.hpp"

namespace zelk::test {
namespace {

// Keeps empty fields, so a trailing separator gives a last empty field and an empty line gives one
// field. The field counts checked later rely on this.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = line.find(sep, pos);
    // When no separator is left, end is npos and the huge length is cut by substr to the rest of
    // the line.
    fields.push_back(line.substr(pos, end - pos));
    if (end == std::string::npos) return fields;
    pos = end + 1;
  }
}

// Blank lines inside the text are kept, since the MAF check steps over them itself, but the final
// newline adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool is_n(char c) { return c == 'N' || c == 'n'; }

// Makes case and U against T irrelevant when letters are compared. The cast to unsigned char is
// needed because toupper is undefined for negative values.
char fold(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == 'U' ? 'T' : u;
}

// What the text of one alignment says, counted as the standard formats count.
struct TextFigures {
  // Each column is exactly one of match, mismatch or gap letter, so columns is the sum of those
  // three. gap_openings counts runs of gaps, not letters.
  long columns = 0, matches = 0, mismatches = 0, gap_openings = 0, gap_letters = 0;
  std::string cigar;      // '=', 'X', 'I' (query letter, subject gap), 'D'
  std::string query_seq;  // the query letters, as SAM writes them
  // Blocks of aligned query letters, on the query as searched.
  std::vector<std::pair<long, long>> blocks;
};

// Example: left1 = 10, query AC-GTA over subject ACTG-A gives the CIGAR 2=1D1=1I1=, 6 columns, 4
// matches, 2 gap openings, 2 gap letters and the blocks {10,13} and {14,15}.
TextFigures figures_of(const CheckedAlignment& a) {
  TextFigures t;
  // previous starts as '=' so that a gap in the first column would count as an opening. op starts
  // as 0, which equals no operation, so the first column starts a new run.
  char op = 0, previous = '=';
  long run = 0, u = a.left1;
  bool open = false;
  for (std::size_t k = 0; k < a.seq1.size(); ++k) {
    const char x = a.seq1[k], y = a.seq2[k];
    char c;
    if (x == '-') {
      c = 'D';
    } else if (y == '-') {
      c = 'I';
    } else {
      // N never matches, not even another N, so such a column is an X and counts as a mismatch.
      c = !is_n(x) && !is_n(y) && fold(x) == fold(y) ? '=' : 'X';
    }
    ++t.columns;
    if (c == '=') ++t.matches;
    if (c == 'X') ++t.mismatches;
    if (c == 'I' || c == 'D') {
      ++t.gap_letters;
      // An insertion directly followed by a deletion counts as two openings, because the kind of
      // gap changes.
      if (c != previous) ++t.gap_openings;
    }
    previous = c;
    // A run is written only when the operation changes, so the last one has to be written after
    // the loop.
    if (c != op && run > 0) t.cigar += std::to_string(run) + op;
    if (c != op) run = 0;
    op = c;
    ++run;
    if (x != '-') t.query_seq += fold(x);
    // Only an insertion closes a block, since it uses query letters that are not aligned. A
    // deletion leaves u where it is, so the aligned letters on both sides of it stay adjacent on
    // the query and share one block.
    if (c == '=' || c == 'X') {
      if (open) {
        t.blocks.back().second = u + 1;
      } else {
        t.blocks.push_back({u, u + 1});
      }
      open = true;
    } else if (c == 'I') {
      open = false;
    }
    if (x != '-') ++u;
  }
  if (run > 0) t.cigar += std::to_string(run) + op;
  return t;
}

std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " " + a;
  return s;
}

double number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// An E-value printed with three significant digits, or with a fixed number
// of decimals (BLAST's "%.3f" and the like), against the six digits of mode 1.
bool close_evalue(const std::string& printed, const std::string& reference) {
  const double p = number(printed), r = number(reference);
  // Below 1e-180 a relative comparison is dropped: a printed 0.0 passes, as does any value under
  // 1e-170.
  if (r < 1e-180) return p < 1e-170;
  double tolerance = 0.051 * r + 1e-300;
  const std::size_t dot = printed.find('.');
  if (printed.find('e') == std::string::npos) {
    const long decimals =
        dot == std::string::npos ? 0 : static_cast<long>(printed.size() - dot - 1);
    // Fixed decimals may lose far more than 5.1 percent of a small value, so half a unit of the
    // last printed place is allowed instead when that is larger. For 0.003 against 0.0034 the
    // tolerance is about 0.0005 and the difference 0.0004 passes. The factor 1.0001 leaves room
    // for floating-point error at an exact half.
    tolerance = std::max(tolerance, 0.5 * std::pow(10.0, -decimals) * 1.0001);
  }
  return std::fabs(p - r) <= tolerance;
}

}  // namespace

void check_standard_formats(const std::vector<CheckedAlignment>& all,
                            const std::vector<FastaRecord>& query,
                            const std::vector<FastaRecord>& subject,
                            const std::vector<std::string>& options,
                            const std::vector<std::string>& files) {
  auto run_mode = [&](const std::string& mode) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "-d", mode});
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = run_zelk(args);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda returns
    // the result.
    EXPECT_EQ(r.status, 0) << "zelk" << args_text(args) << "\n" << r.err;
    return r;
  };
  std::vector<TextFigures> figures;
  for (const CheckedAlignment& a : all) figures.push_back(figures_of(a));
  auto where = [&](const std::string& mode, std::size_t i) {
    const PositionRecord& r = all[i].record;
    return mode + ", alignment " + std::to_string(i) + " *(" + std::to_string(r.q_from) + "-" +
           std::to_string(r.q_to) + ")(" + std::to_string(r.s_from) + "-" + std::to_string(r.s_to) +
           ") " + r.strand;
  };

  {  // SAM
    const std::vector<std::string> lines = lines_of(run_mode("sam").out);
    std::size_t i = 0, headers = 0;
    for (const std::string& line : lines) {
      if (line[0] == '@') {
        ++headers;
        continue;
      }
      // ASSERT here returns from the whole function, so a surplus record also ends the checks of
      // the later formats.
      ASSERT_LT(i, all.size()) << "more SAM records than alignments";
      const CheckedAlignment& a = all[i];
      const TextFigures& t = figures[i];
      // The increment sits in the trace message, so a and t must be taken before it.
      SCOPED_TRACE(where("sam", i++));
      const std::vector<std::string> f = split(line, '\t');
      ASSERT_EQ(f.size(), 14u) << line;
      const long L = a.record.size1;
      EXPECT_EQ(f[0], query[a.query_chunk].word);
      EXPECT_EQ(f[1], a.record.strand == 'r' ? "16" : "0");
      EXPECT_EQ(f[2], subject[a.subject_chunk].word);
      EXPECT_EQ(f[3], std::to_string(a.left2 + 1));
      EXPECT_EQ(f[4], "255");
      // Letters outside the alignment are hard-clipped, and a clip of zero length is left out.
      // With L = 100, left1 = 10 and right1 = 40 the CIGAR starts with 10H and ends with 60H, on
      // either strand.
      const std::string front = a.left1 > 0 ? std::to_string(a.left1) + "H" : "";
      const std::string back = L > a.right1 ? std::to_string(L - a.right1) + "H" : "";
      EXPECT_EQ(f[5], front + t.cigar + back);
      EXPECT_EQ(f[9], t.query_seq);
      EXPECT_EQ(f[11], "NM:i:" + std::to_string(t.mismatches + t.gap_letters));
      EXPECT_EQ(f[12], "AS:i:" + std::to_string(a.record.score));
      EXPECT_TRUE(close_evalue(f[13].substr(5), a.record.evalue)) << f[13];
    }
    EXPECT_EQ(i, all.size()) << "SAM records";
    EXPECT_EQ(headers, subject.size() + 2) << "@HD, one @SQ per subject chunk, @PG";
  }

  // The modes of one line per alignment: check(a, t, f) on each line's fields.
  auto for_each_row = [&](const std::string& mode, std::size_t fields, auto&& check) {
    const std::vector<std::string> lines = lines_of(run_mode(mode).out);
    EXPECT_EQ(lines.size(), all.size()) << mode << " lines";
    for (std::size_t i = 0; i < lines.size() && i < all.size(); ++i) {
      SCOPED_TRACE(where(mode, i));
      const std::vector<std::string> f = split(lines[i], '\t');
      // Keeps the indexing in the callbacks within range. A failure leaves only this lambda, so
      // the remaining formats are still checked.
      ASSERT_EQ(f.size(), fields) << lines[i];
      check(all[i], figures[i], f);
    }
  };

  // PAF wants the query range on the forward strand: with L = 100, left1 = 10, right1 = 40 and
  // strand 'r' it becomes 60 to 90. The subject range is the same for both strands.
  for_each_row(
      "paf", 16,
      [&](const CheckedAlignment& a, const TextFigures& t, const std::vector<std::string>& f) {
        const long L = a.record.size1;
        const bool r = a.record.strand == 'r';
        const std::vector<std::string> want = {
            query[a.query_chunk].word,
            std::to_string(L),
            std::to_string(r ? L - a.right1 : a.left1),
            std::to_string(r ? L - a.left1 : a.right1),
            r ? "-" : "+",
            subject[a.subject_chunk].word,
            std::to_string(a.record.size2),
            std::to_string(a.left2),
            std::to_string(a.right2),
            std::to_string(t.matches),
            std::to_string(t.columns),
            "255",
            "NM:i:" + std::to_string(t.mismatches + t.gap_letters),
            "AS:i:" + std::to_string(a.record.score)};
        for (std::size_t k = 0; k < want.size(); ++k)
          EXPECT_EQ(f[k], want[k]) << "column " << k + 1;
        EXPECT_TRUE(close_evalue(f[14].substr(5), a.record.evalue)) << f[14];
        EXPECT_EQ(f[15], "cg:Z:" + t.cigar);
      });

  for_each_row(
      "blast6", 12,
      [&](const CheckedAlignment& a, const TextFigures& t, const std::vector<std::string>& f) {
        const long L = a.record.size1;
        const bool r = a.record.strand == 'r';
        char identity[32];
        std::snprintf(identity, sizeof identity, "%.3f",
                      100.0 * static_cast<double>(t.matches) / static_cast<double>(t.columns));
        // Positions are 1-based and inclusive here. On strand 'r' the query range still ascends,
        // and the subject ends are swapped to show the direction: left2 = 200 and right2 = 230
        // print as 230 and 201.
        const std::vector<std::string> want = {query[a.query_chunk].word,
                                               subject[a.subject_chunk].word,
                                               identity,
                                               std::to_string(t.columns),
                                               std::to_string(t.mismatches),
                                               std::to_string(t.gap_openings),
                                               std::to_string(r ? L + 1 - a.right1 : a.left1 + 1),
                                               std::to_string(r ? L - a.left1 : a.right1),
                                               std::to_string(r ? a.right2 : a.left2 + 1),
                                               std::to_string(r ? a.left2 + 1 : a.right2)};
        for (std::size_t k = 0; k < want.size(); ++k)
          EXPECT_EQ(f[k], want[k]) << "column " << k + 1;
        EXPECT_TRUE(close_evalue(f[10], a.record.evalue)) << f[10];
        EXPECT_NEAR(number(f[11]), number(a.record.bitscore), 1.0) << f[11];
        // Needed besides the numeric test, because strtod skips leading blanks and would accept a
        // padded score.
        EXPECT_EQ(f[11].find(' '), std::string::npos);
      });

  {  // MAF
    const std::vector<std::string> lines = lines_of(run_mode("maf").out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "##maf version=1");
    std::size_t i = 0;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      if (lines[k].empty()) continue;
      ASSERT_LT(i, all.size()) << "more MAF blocks than alignments";
      // A block is three lines, so both rows must exist before lines[k + 1] and lines[k + 2] are
      // read.
      ASSERT_LT(k + 2, lines.size());
      const CheckedAlignment& a = all[i];
      SCOPED_TRACE(where("maf", i++));
      EXPECT_EQ(lines[k].rfind("a score=" + std::to_string(a.record.score) + " E=", 0), 0u)
          << lines[k];
      const std::string s_row = "s " + subject[a.subject_chunk].word + " " +
                                std::to_string(a.left2) + " " + std::to_string(a.right2 - a.left2) +
                                " + " + std::to_string(a.record.size2) + " " + a.seq2;
      // MAF counts the start along the strand named in the row, so left1 needs no turning on '-'.
      // The length counts letters without gaps.
      const std::string q_row = "s " + query[a.query_chunk].word + " " + std::to_string(a.left1) +
                                " " + std::to_string(a.right1 - a.left1) + " " +
                                (a.record.strand == 'r' ? "-" : "+") + " " +
                                std::to_string(a.record.size1) + " " + a.seq1;
      EXPECT_EQ(lines[k + 1], s_row);
      EXPECT_EQ(lines[k + 2], q_row);
      // Skips the two rows just read; the loop's own increment passes the score line.
      k += 2;
    }
    EXPECT_EQ(i, all.size()) << "MAF blocks";
  }

  for_each_row(
      "bed12", 12,
      [&](const CheckedAlignment& a, const TextFigures& t, const std::vector<std::string>& f) {
        const long L = a.record.size1;
        const bool r = a.record.strand == 'r';
        std::vector<std::pair<long, long>> blocks = t.blocks;
        if (r) {
          // Turning a half-open range swaps its ends, and the block order must be reversed to
          // ascend again. With L = 100, {10,13} and {14,15} become {85,86} and {87,90}, giving
          // sizes 1,3, and starts 0,2, relative to 85.
          for (auto& b : blocks) b = {L - b.second, L - b.first};
          std::reverse(blocks.begin(), blocks.end());
        }
        // front and back are undefined on an empty vector. A failure leaves only this callback,
        // and the next row is still checked.
        ASSERT_FALSE(blocks.empty());
        const long start = blocks.front().first, end = blocks.back().second;
        EXPECT_EQ(start, r ? L - a.right1 : a.left1) << "an alignment starts and ends aligned";
        EXPECT_EQ(end, r ? L - a.left1 : a.right1);
        std::string sizes, starts;
        for (const auto& b : blocks) {
          sizes += std::to_string(b.second - b.first) + ",";
          starts += std::to_string(b.first - start) + ",";
        }
        // The score is the identity in thousandths, rounded to the nearest: 4 matches in 6 columns
        // give 667.
        const long score =
            std::lround(1000.0 * static_cast<double>(t.matches) / static_cast<double>(t.columns));
        const std::vector<std::string> want = {query[a.query_chunk].word,
                                               std::to_string(start),
                                               std::to_string(end),
                                               subject[a.subject_chunk].word + ":" +
                                                   std::to_string(a.left2 + 1) + "-" +
                                                   std::to_string(a.right2),
                                               std::to_string(score),
                                               r ? "-" : "+",
                                               std::to_string(start),
                                               std::to_string(end),
                                               "0",
                                               std::to_string(blocks.size()),
                                               sizes,
                                               starts};
        for (std::size_t k = 0; k < want.size(); ++k)
          EXPECT_EQ(f[k], want[k]) << "column " << k + 1;
      });
}

}  // namespace zelk::test
