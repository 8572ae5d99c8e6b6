/*
 * Runs the zelk binary in output modes 0 to 5 on the same options and files and checks that the
 * outputs agree. Mode 1, which carries the alignment text, is the reference: its records are
 * parsed, tied to the input letters, and their counts and scores recomputed from that text and the
 * run report. The results collect in CheckedAlignment entries, and the rows of modes 2 to 5 are
 * then compared with them by index. That index pairing needs every mode 1 record to have been
 * kept, so the later modes run only in that case. Most mismatches are reported as non-fatal test
 * failures, so one run can show several.
 */
#include "support/consistency_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "support/run_binary.hpp"
#include "support/standard_formats_check.hpp"

namespace zelk::test {
namespace {

// The position of a letter is its code. The order matters: A, C, G, T must be 0 to 3, because the
// substitution matrix is indexed by these codes and the transition test works on their bits.
constexpr char kLetters[] = "ACGTRYNUKWSMVHDB";

// Code of a letter with lowercase folded to uppercase and U to T.
int folded_code(char c) {
  const char* p = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(c)));
  // strchr also finds the terminating zero of the table, so '\0' would come back as code 16
  // without the second test.
  if (p == nullptr || c == '\0') throw std::runtime_error(std::string("not a letter: ") + c);
  const int code = static_cast<int>(p - kLetters);
  // U stands at position 7 and takes the code 3 of T, so U against T counts as an identity.
  return code == 7 ? 3 : code;
}

// Middle line symbol of one column. With A 0, C 1, G 2, T 3, the transitions are the pairs whose
// codes differ in bit 1 alone: A/G is 0^2 = 2 and C/T is 1^3 = 2, while A/C gives 1 and A/T gives
// 3. The same bit test applies to the ambiguity letters, so R/N (4^6 = 2) also gives ':'.
char middle_symbol(char a, char b) {
  if (a == '-' || b == '-') return ' ';
  const int x = folded_code(a), y = folded_code(b);
  if (x == y) return '|';
  return (x ^ y) == 2 ? ':' : '.';
}

// The 2-bit base that trinucleotide codes take: A 0, C 1, G 2, T and U 3,
// every other letter 0.
unsigned base2(char c) {
  switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'C':
      return 1;
    case 'G':
      return 2;
    case 'T':
    case 'U':
      return 3;
    default:
      return 0;
  }
}

// Shannon entropy in bits of the 64 trinucleotide counts: natural logs are summed and divided by
// log 2 at the end. Two codes seen equally often give 1, a single repeated code gives 0. An empty
// table returns 0 early, which avoids a division by zero.
double triplet_entropy(const long (&counts)[64]) {
  double total = 0;
  for (long c : counts) total += static_cast<double>(c);
  if (total == 0) return 0;
  double s = 0;
  for (long c : counts) {
    // log(0) is minus infinity and 0 times it is NaN, so empty cells must be skipped.
    if (c == 0) continue;
    const double p = static_cast<double>(c) / total;
    s += p * std::log(p);
  }
  return -s / std::log(2.0);
}

// The entropy of an alignment read off its text: the three rolling codes of
// aligned first letters, aligned second letters and identical pairs, carried
// over the whole alignment; gap columns only break the identity code.
std::string entropy_of_text(const std::string& s1, const std::string& s2) {
  // The six high bits mark an incomplete code. Each letter shifts them up by two, from 0xFC000000
  // to 0xF0000000 to 0xC0000000 to 0, so a code drops below 64 only at the third letter after a
  // reset. The mask keeps these marker bits and the low six bits that hold the last three letters.
  constexpr unsigned kReset = 0xFC000000u, kMask = 0xFC00003Fu;
  unsigned c1 = kReset, c2 = kReset, cm = kReset;
  long t1[64] = {0}, t2[64] = {0}, tm[64] = {0};
  for (std::size_t k = 0; k < s1.size(); ++k) {
    if (s1[k] == '-' || s2[k] == '-') {
      // c1 and c2 are left alone here, so their triplets join the letters on both sides of a gap.
      cm = kReset;
      continue;
    }
    if (folded_code(s1[k]) == folded_code(s2[k])) {
      cm = ((cm << 2) | base2(s1[k])) & kMask;
      if (cm < 64) ++tm[cm];
    } else {
      cm = kReset;
    }
    c1 = ((c1 << 2) | base2(s1[k])) & kMask;
    if (c1 < 64) ++t1[c1];
    c2 = ((c2 << 2) | base2(s2[k])) & kMask;
    if (c2 < 64) ++t2[c2];
  }
  // The lowest of the three entropies counts, so a repetitive pattern in either sequence or in the
  // identities alone is enough to lower the result.
  const double e = std::min({triplet_entropy(tm), triplet_entropy(t1), triplet_entropy(t2)});
  char buf[64];
  // The value passes through float before printing because the result is compared with the header
  // as a string, where a last digit rounded differently would fail.
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(static_cast<float>(e)));
  return buf;
}

// Percent identity from x mismatches, g gap columns and the two letter counts. Aligned columns use
// a letter on both sides and gap columns on one, so lq + ls + g is twice the number of columns.
// With 8 identities, 1 mismatch and 1 gap column, lq + ls is 19 and the result is 100 - 200 * 2 /
// 20 = 80.00.
std::string identity_text(long x, long g, long lq, long ls) {
  char buf[64];
  std::snprintf(
      buf, sizeof buf, "%3.2f",
      100.0 - 100.0 * 2.0 * static_cast<double>(x + g) / static_cast<double>(lq + ls + g));
  return buf;
}

std::string g_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The ruler that the display writes above (or below) a block: "|label" at
// the column of every letter whose label is a multiple of 10 when the mark
// fits in 80 columns, blanks elsewhere, a mark running past the end of the
// block removed whole.
std::string expected_ruler(const std::string& seq, const std::vector<long>& labels) {
  char buf[96];
  // The zero fill is needed twice: a zero cell tells the loop that no mark covers it, and a zero
  // at buf[n] tells the end test that no mark runs past the block.
  std::memset(buf, 0, sizeof buf);
  const std::size_t n = seq.size();
  for (std::size_t k = 0; k < n; ++k) {
    const long label = labels[k];
    const int digits = static_cast<int>(std::to_string(label).size());
    // The bar sits at column k and the digits end at k + digits, so the limit of 79 keeps the mark
    // inside columns 0 to 79.
    if (seq[k] != '-' && label % 10 == 0 && static_cast<int>(k) + digits <= 79) {
      // This also writes the digits into the following columns; the later turns of the loop find
      // them non-zero and leave them as they are.
      std::snprintf(buf + k, sizeof buf - k, "|%ld", label);
    } else if (buf[k] == 0) {
      buf[k] = ' ';
    }
  }
  std::size_t end = n;
  // With n = 12 and label 20 at column 11, the mark fills columns 11 to 13 and buf[12] is '2'. The
  // walk back stops at the bar, k = 11, and end becomes 10: the blank before the mark goes too.
  if (buf[n] != 0 && buf[n] != ' ') {
    std::size_t k = n;
    while (k > 0 && buf[k - 1] != ' ') --k;
    end = k == 0 ? 0 : k - 1;
  }
  return std::string(buf, end);
}

// The chunks of both inputs with their summed lengths, which are the search space sizes in the
// E-value formula.
struct RunInputs {
  std::vector<FastaRecord> query, subject;
  long query_total = 0, subject_total = 0;
};

// Figures read back from the run report. The matrix covers the codes 0 to 3 only; a pair with any
// other letter scores other_cost.
struct ReportFigures {
  double lambda = 0, k = 0;
  int matrix[4][4] = {};
  int other_cost = 0;
  int gap_open = 0, gap_extend = 0;
};

// Extracts the statistics from the standard error text of a run and throws when a part is absent
// or malformed, since no score could be checked without them.
ReportFigures read_report(const std::string& err) {
  ReportFigures f;
  const std::size_t lam = err.find("\n  lambda = ");
  const std::size_t kk = err.find("\n  K      = ");
  const std::size_t costs =
      err.find(" original substitution costs (match,mismatch,transition,other) = ");
  const std::size_t gaps = err.find("\n  gap costs (open,extend) = ");
  if (lam == std::string::npos || kk == std::string::npos || costs == std::string::npos ||
      gaps == std::string::npos) {
    throw std::runtime_error("run report without its statistics: " + err);
  }
  // Both labels, "\n  lambda = " and "\n  K      = ", are 12 characters long, so the number starts
  // at that distance.
  f.lambda = std::strtod(err.c_str() + lam + 12, nullptr);
  f.k = std::strtod(err.c_str() + kk + 12, nullptr);
  int c[4];
  const char* p = err.c_str() + costs;
  if (std::sscanf(p, " original substitution costs (match,mismatch,transition,other) = %d,%d,%d,%d",
                  &c[0], &c[1], &c[2], &c[3]) != 4) {
    throw std::runtime_error("bad costs line");
  }
  f.other_cost = c[3];
  // The four matrix rows are read from the lines directly after the costs line, so p must step
  // over exactly one newline per row.
  p = std::strchr(p, '\n') + 1;
  for (auto& row : f.matrix) {
    if (std::sscanf(p, "\t%d,%d,%d,%d", &row[0], &row[1], &row[2], &row[3]) != 4) {
      throw std::runtime_error("bad matrix row");
    }
    p = std::strchr(p, '\n') + 1;
  }
  if (std::sscanf(err.c_str() + gaps, "\n  gap costs (open,extend) = %d,%d", &f.gap_open,
                  &f.gap_extend) != 2) {
    throw std::runtime_error("bad gap costs line");
  }
  return f;
}

// Value of a numeric option given as two separate arguments. The last occurrence wins, and a name
// in the final position is ignored because no value follows it.
long option_value(const std::vector<std::string>& options, const std::string& name, long dflt) {
  long v = dflt;
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] == name) v = std::stol(options[i + 1]);
  }
  return v;
}

// Index of the first chunk whose name and length both match, or -1. Chunks that share name and
// length can't be told apart here and resolve to the first.
int find_chunk(const std::vector<FastaRecord>& chunks, const std::string& name, long size) {
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    if (chunks[i].name == name && static_cast<long>(chunks[i].letters.size()) == size) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Relative agreement of two printed numbers, `digits` significant digits in
// the coarser one.
bool close(double printed, double exact, double rel) {
  // A relative tolerance is useless around zero, so when either number is zero the other must be
  // practically zero too.
  if (exact == 0 || printed == 0) return std::fabs(printed - exact) <= 1e-300;
  return std::fabs(printed - exact) <= rel * std::fabs(exact);
}

// Joins the text blocks of one alignment, walks the columns once to fill the counts of a, and
// checks letters, middle line, rulers and header statistics. The caller must have set valid chunk
// indices and offsets in range first, since these index the chunks and cut the substrings.
void check_text(const RunInputs& in, const ReportFigures& rep, CheckedAlignment& a) {
  const PositionRecord& r = a.record;
  const FastaRecord& q = in.query[a.query_chunk];
  const FastaRecord& s = in.subject[a.subject_chunk];
  const long L = static_cast<long>(q.letters.size());
  // left1 and right1 are offsets on the aligned strand, so an 'r' record reads its letters from
  // the reverse complement.
  const std::string qtext = r.strand == 'r' ? reverse_complement(q.letters) : q.letters;

  // Blocks: 80 columns except the last, five lines of one length.
  for (std::size_t b = 0; b < r.blocks.size(); ++b) {
    const TextBlock& t = r.blocks[b];
    SCOPED_TRACE("block " + std::to_string(b));
    EXPECT_LE(t.seq1.size(), 80u);
    if (b + 1 < r.blocks.size()) {
      EXPECT_EQ(t.seq1.size(), 80u);
    }
    EXPECT_EQ(t.mid.size(), t.seq1.size());
    EXPECT_EQ(t.seq2.size(), t.seq1.size());
    a.seq1 += t.seq1;
    a.mid += t.mid;
    a.seq2 += t.seq2;
  }

  std::string letters1, letters2;
  long u = a.left1, w = a.left2;  // offsets of the next letters
  long mutations[3] = {0, 0, 0}, ts = 0, tv = 0;
  bool previous_gap = false;
  int run_sides = 0;  // bit 0: a first-sequence letter against a gap, bit 1: a second
  // Files the finished gap run under the side or sides it touched. With no open run run_sides is 0
  // and nothing is counted, so the call after each aligned pair is harmless.
  auto end_run = [&] {
    if (run_sides == 1) ++a.gap_runs1;
    if (run_sides == 2) ++a.gap_runs2;
    if (run_sides == 3) ++a.mixed_gap_runs;
    run_sides = 0;
  };
  std::vector<long> labels1, labels2;
  for (std::size_t k = 0; k < a.seq1.size(); ++k) {
    const char x = a.seq1[k], y = a.seq2[k];
    // Labels are 1-based positions on the forward strand. On 'r' they count down: with L = 100 and
    // u = 10 the label is 90. They are pushed for gap columns as well, so that labels and columns
    // share an index.
    labels1.push_back(r.strand == 'r' ? L - u : u + 1);
    labels2.push_back(w + 1);
    if (x == '-' && y == '-') {
      ADD_FAILURE() << "column " << k << " has a gap on both sides";
      continue;
    }
    const char m = middle_symbol(x, y);
    if (a.mid[k] != m) {
      ADD_FAILURE() << "column " << k << ": middle '" << a.mid[k] << "' for " << x << "/" << y;
    }
    if (x == '-' || y == '-') {
      ++a.gap_columns;
      // A gap in the second sequence means the first has the letter, hence bit 0 for y == '-'.
      run_sides |= y == '-' ? 1 : 2;
      ++(y == '-' ? a.gap_bases1 : a.gap_bases2);
      // Only the first column of a run pays the opening cost, even when the run switches sides:
      // three adjacent gap columns cost open + 2 * extend.
      a.text_score += previous_gap ? rep.gap_extend : rep.gap_open;
      previous_gap = true;
    } else {
      end_run();
      ++a.aligned;
      if (m == '|') ++a.identities;
      if (m != '|') {
        // The codon position comes from the offset in the whole first sequence strand, not from
        // the column, so u must not have advanced yet.
        ++mutations[u % 3];
        ++(m == ':' ? ts : tv);
      }
      const int cx = folded_code(x), cy = folded_code(y);
      a.text_score += cx < 4 && cy < 4 ? rep.matrix[cx][cy] : rep.other_cost;
      previous_gap = false;
    }
    if (x != '-') {
      letters1 += x;
      ++u;
    }
    if (y != '-') {
      letters2 += y;
      ++w;
    }
  }
  // Closes a run that reaches the last column, which no aligned pair would end.
  end_run();
  EXPECT_EQ(letters1, qtext.substr(a.left1, a.right1 - a.left1)) << "first sequence text";
  EXPECT_EQ(letters2, s.letters.substr(a.left2, a.right2 - a.left2)) << "second sequence text";
  EXPECT_EQ(r.ts, ts);
  EXPECT_EQ(r.tv, tv);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.mutations[i], mutations[i]) << "codon position " << i;
  if (!a.seq1.empty()) {
    EXPECT_NE(a.mid.front(), ' ') << "an alignment starts with an aligned pair";
  }

  // Rulers, block by block, from the labels of the columns.
  std::size_t col = 0;
  for (std::size_t b = 0; b < r.blocks.size(); ++b) {
    const TextBlock& t = r.blocks[b];
    const std::size_t n = t.seq1.size();
    const std::vector<long> l1(labels1.begin() + col, labels1.begin() + col + n);
    const std::vector<long> l2(labels2.begin() + col, labels2.begin() + col + n);
    EXPECT_EQ(t.ruler1, expected_ruler(t.seq1, l1)) << "first ruler of block " << b;
    EXPECT_EQ(t.ruler2, expected_ruler(t.seq2, l2)) << "second ruler of block " << b;
    col += n;
  }

  // Statistics of the header that the text determines.
  EXPECT_EQ(r.entropy, entropy_of_text(a.seq1, a.seq2));
  // Probability of this split of n mutations over three equally likely codon positions: n! / (a!
  // b! c!) / 3^n. lgamma(n + 1) is ln n!, so large counts don't overflow. Counts 1, 1, 0 give 2 /
  // 9 = 0.222, and no mutations give 1.
  const long n = mutations[0] + mutations[1] + mutations[2];
  const double prob = std::exp(std::lgamma(n + 1.0) - std::lgamma(mutations[0] + 1.0) -
                               std::lgamma(mutations[1] + 1.0) - std::lgamma(mutations[2] + 1.0) -
                               static_cast<double>(n) * std::log(3.0));
  // The tolerance of 0.6% leaves room for a value rounded to three significant digits, which can
  // be off by 0.5%.
  EXPECT_TRUE(close(std::strtod(r.triplet_probability.c_str(), nullptr), prob, 6e-3))
      << r.triplet_probability << " against " << prob;
}

std::string where(const CheckedAlignment& a, std::size_t index) {
  const PositionRecord& r = a.record;
  return "alignment " + std::to_string(index) + " *(" + std::to_string(r.q_from) + "-" +
         std::to_string(r.q_to) + ")(" + std::to_string(r.s_from) + "-" + std::to_string(r.s_to) +
         ") " + r.strand;
}

std::string args_text(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += " " + a;
  return s;
}

}  // namespace

// Entry point of the check. The returned run holds the mode 1 report and the alignments that
// passed the range tests; it may be partial when a failure was recorded. An empty file list or an
// unreadable report throws instead.
ConsistencyRun check_consistency(const std::vector<std::string>& options,
                                 const std::vector<std::string>& files) {
  ConsistencyRun run;
  RunInputs in;
  in.query = read_fasta(files.at(0));
  // With a single file the query is also the subject.
  in.subject = files.size() > 1 ? read_fasta(files[1]) : in.query;
  for (const FastaRecord& f : in.query) in.query_total += static_cast<long>(f.letters.size());
  for (const FastaRecord& f : in.subject) in.subject_total += static_cast<long>(f.letters.size());
  // The option counts chunks from 1, which leaves 0 free to mean that no chunk was selected.
  const long selected = option_value(options, "-S", 0);
  const double evalue_limit = static_cast<double>(option_value(options, "-E", 10));

  auto run_mode = [&](int mode) {
    std::vector<std::string> args = options;
    args.push_back("-d");
    args.push_back(std::to_string(mode));
    args.insert(args.end(), files.begin(), files.end());
    RunResult r = run_zelk(args);
    // This has to be EXPECT: the fatal ASSERT macros return without a value, which doesn't compile
    // in a lambda that returns a result.
    EXPECT_EQ(r.status, 0) << "zelk" << args_text(args) << "\n" << r.err;
    return r;
  };

  SCOPED_TRACE("zelk" + args_text(options) + args_text(files));
  const RunResult m1 = run_mode(1);
  run.report = m1.err;
  const ReportFigures rep = read_report(m1.err);
  std::vector<PositionRecord> records;
  try {
    records = parse_positions(m1.out, true);
  } catch (const std::exception& e) {
    ADD_FAILURE() << "mode 1: " << e.what();
    return run;
  }

  for (std::size_t i = 0; i < records.size(); ++i) {
    CheckedAlignment a;
    a.record = records[i];
    const PositionRecord& r = a.record;
    SCOPED_TRACE(where(a, i));
    a.query_chunk = find_chunk(in.query, r.name1, r.size1);
    a.subject_chunk = find_chunk(in.subject, r.name2, r.size2);
    if (a.query_chunk < 0 || a.subject_chunk < 0) {
      ADD_FAILURE() << "chunk names or sizes not in the inputs: " << r.name1 << " " << r.name2;
      // A skipped record stays out of run.alignments, and the size comparison after the loop
      // notices it.
      continue;
    }
    const long L = r.size1;
    if (r.strand != 'f' && r.strand != 'r') {
      ADD_FAILURE() << "strand " << r.strand;
      continue;
    }
    // Converts the 1-based inclusive positions to half-open offsets on the aligned strand. On 'r'
    // the positions run downwards: with L = 100, from 90 to 81 becomes left1 = 10 and right1 = 20,
    // ten letters.
    if (r.strand == 'f') {
      a.left1 = r.q_from - 1;
      a.right1 = r.q_to;
    } else {
      a.left1 = L - r.q_from;
      a.right1 = L + 1 - r.q_to;
    }
    a.left2 = r.s_from - 1;
    a.right2 = r.s_to;
    EXPECT_LE(0, a.left1);
    EXPECT_LT(a.left1, a.right1);
    EXPECT_LE(a.right1, L);
    EXPECT_LE(0, a.left2);
    EXPECT_LT(a.left2, a.right2);
    EXPECT_LE(a.right2, r.size2);
    EXPECT_EQ(r.lq, a.right1 - a.left1);
    EXPECT_EQ(r.ls, a.right2 - a.left2);
    // The expectations above don't stop the function, so the same limits are tested again before
    // check_text cuts substrings with them.
    if (a.left1 < 0 || a.right1 > L || a.left1 >= a.right1 || a.left2 < 0 || a.right2 > r.size2 ||
        a.left2 >= a.right2) {
      continue;
    }
    if (selected != 0) {
      EXPECT_EQ(a.query_chunk, selected - 1);
    }
    check_text(in, rep, a);

    // Scores: the bit score and the E-value follow from the score with the
    // lambda and K of the report (printed with six digits).
    const double bits =
        (static_cast<double>(r.score) * rep.lambda - std::log(rep.k)) / std::log(2.0);
    EXPECT_NEAR(std::strtod(r.bitscore.c_str(), nullptr), bits, 0.02 + 1e-5 * std::fabs(bits));
    // With a selected chunk the query side of the search space is that chunk's length, otherwise
    // the sum over all query chunks.
    const double m = selected != 0 ? static_cast<double>(L) : static_cast<double>(in.query_total);
    const double ev = rep.k * std::exp(-rep.lambda * static_cast<double>(r.score)) * m *
                      static_cast<double>(in.subject_total);
    const double printed_ev = std::strtod(r.evalue.c_str(), nullptr);
    // Values this close to the lower end of the double range are not compared.
    if (ev > 1e-280) {
      EXPECT_TRUE(close(printed_ev, ev, 0.02)) << r.evalue << " against " << ev;
    }
    // The small factor allows for rounding in the printed value.
    EXPECT_LE(printed_ev, evalue_limit * 1.0001) << "kept above the E-value limit";
    run.alignments.push_back(a);
  }
  const std::vector<CheckedAlignment>& all = run.alignments;
  // Rows of the other modes are matched by index, so one missing alignment would shift all later
  // comparisons.
  if (all.size() != records.size()) return run;

  // Mode 0: the position lines of mode 1 alone.
  {
    const RunResult m0 = run_mode(0);
    std::string expected;
    std::size_t pos = 0;
    while (pos < m1.out.size()) {
      const std::size_t end = m1.out.find('\n', pos) + 1;
      // Only the lines that begin with "*(" are kept, in their order, and must equal the mode 0
      // output byte for byte.
      if (m1.out.compare(pos, 2, "*(") == 0) expected += m1.out.substr(pos, end - pos);
      pos = end;
    }
    EXPECT_EQ(m0.out, expected) << "mode 0";
  }

  // Mode 2.
  {
    const RunResult r2 = run_mode(2);
    std::string header;
    std::vector<TabularRow> rows;
    try {
      rows = parse_tabular(r2.out, &header);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "mode 2: " << e.what();
    }
    EXPECT_EQ(header,
              "# Fields: Query id, Subject id, % identity, alignment length, mismatches, gap "
              "openings, q. start, q. end, s. start, s. end, e-value, bit score");
    EXPECT_EQ(rows.size(), all.size()) << "mode 2 rows";
    // The row count check doesn't stop the test, so the loop is bounded by both sizes.
    for (std::size_t i = 0; i < rows.size() && i < all.size(); ++i) {
      const CheckedAlignment& a = all[i];
      const TabularRow& t = rows[i];
      SCOPED_TRACE("mode 2, " + where(a, i));
      const long L = a.record.size1, lq = a.right1 - a.left1, ls = a.right2 - a.left2;
      const long x = a.aligned - a.identities, g = a.gap_columns;
      EXPECT_EQ(t.name1, a.record.name1);
      EXPECT_EQ(t.name2, a.record.name2);
      EXPECT_EQ(t.identity, identity_text(x, g, lq, ls));
      // lq + ls counts aligned columns twice and gap columns once; adding g and halving gives the
      // columns. 9 aligned and 1 gap give (19 + 1) / 2 = 10.
      EXPECT_EQ(t.length, (lq + ls + g) / 2);
      EXPECT_EQ(t.length, static_cast<long>(a.seq1.size())) << "columns of the text";
      EXPECT_EQ(t.mismatches, x);
      EXPECT_EQ(t.gap_columns, g);
      if (a.record.strand == 'f') {
        EXPECT_EQ(t.q_start, a.left1 + 1);
        EXPECT_EQ(t.q_end, a.right1);
        EXPECT_EQ(t.s_start, a.left2 + 1);
        EXPECT_EQ(t.s_end, a.right2);
      } else {
        // For 'r' the query is given in ascending forward positions and the subject is swapped
        // instead. With L = 100, left1 = 10 and right1 = 20 the query reads 81 to 90, and s_start
        // is above s_end whenever the subject part is longer than one letter.
        EXPECT_EQ(t.q_start, L + 1 - a.right1);
        EXPECT_EQ(t.q_end, L - a.left1);
        EXPECT_EQ(t.s_start, a.right2);
        EXPECT_EQ(t.s_end, a.left2 + 1);
      }
      const double ev = std::strtod(a.record.evalue.c_str(), nullptr);
      // Rounding to two significant digits can shift a value by up to 5%, which 0.051 just covers.
      EXPECT_TRUE(close(std::strtod(t.evalue.c_str(), nullptr), ev, 0.051))
          << t.evalue << " against " << a.record.evalue;
      const double bits = std::strtod(a.record.bitscore.c_str(), nullptr);
      // The relative part covers rounding to three significant digits, the constant part rounding
      // to two decimals.
      EXPECT_NEAR(std::strtod(t.bitscore.c_str(), nullptr), bits, 0.0051 * bits + 0.006)
          << t.bitscore << " against " << a.record.bitscore;
    }
  }

  // Mode 3.
  {
    const RunResult r3 = run_mode(3);
    std::string header;
    std::vector<LightRow> rows;
    try {
      rows = parse_light(r3.out, &header);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "mode 3: " << e.what();
    }
    EXPECT_EQ(
        header,
        "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit score\te-value");
    EXPECT_EQ(rows.size(), all.size()) << "mode 3 rows";
    for (std::size_t i = 0; i < rows.size() && i < all.size(); ++i) {
      const CheckedAlignment& a = all[i];
      const LightRow& t = rows[i];
      SCOPED_TRACE("mode 3, " + where(a, i));
      const long L = a.record.size1;
      EXPECT_EQ(t.q_start, a.record.strand == 'f' ? a.left1 + 1 : L + 1 - a.right1);
      EXPECT_EQ(t.q_end, a.record.strand == 'f' ? a.right1 : L - a.left1);
      // Unlike mode 2, the subject keeps its ascending order on both strands; the strand column
      // carries the direction.
      EXPECT_EQ(t.s_start, a.left2 + 1);
      EXPECT_EQ(t.s_end, a.right2);
      EXPECT_EQ(t.lq, a.right1 - a.left1);
      EXPECT_EQ(t.ls, a.right2 - a.left2);
      EXPECT_EQ(t.strand, a.record.strand);
      // Both sides are text, so the mode 1 value is parsed and printed again with %g to get the
      // same notation.
      EXPECT_EQ(t.evalue, g_text(std::strtod(a.record.evalue.c_str(), nullptr)));
      const double bits = std::strtod(a.record.bitscore.c_str(), nullptr);
      EXPECT_NEAR(std::strtod(t.bitscore.c_str(), nullptr), bits, 1e-5 * bits + 0.006);
    }
  }

  // Mode 4.
  {
    const RunResult r4 = run_mode(4);
    std::string header;
    std::vector<BedRow> rows;
    try {
      rows = parse_bed(r4.out, &header);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "mode 4: " << e.what();
    }
    EXPECT_EQ(header,
              "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit score\te-value\t%"
              "identity");
    EXPECT_EQ(rows.size(), all.size()) << "mode 4 rows";
    // No chunk has index -1, so the first row must come with a track line.
    int previous = -1;
    for (std::size_t i = 0; i < rows.size() && i < all.size(); ++i) {
      const CheckedAlignment& a = all[i];
      const BedRow& t = rows[i];
      SCOPED_TRACE("mode 4, " + where(a, i));
      const long L = a.record.size1;
      const std::string track = "track name=\"" + a.record.name1 + "\" description=\"empty\"";
      // A track line is expected only where the query chunk differs from that of the row before.
      EXPECT_EQ(t.track, a.query_chunk != previous ? track : std::string());
      previous = a.query_chunk;
      EXPECT_EQ(t.name1, a.record.name1);
      // Start is 0-based and end exclusive here, on the forward strand: L = 100, left1 = 10 and
      // right1 = 20 give 80 to 90 for 'r'.
      EXPECT_EQ(t.q_start, a.record.strand == 'f' ? a.left1 : L - a.right1);
      EXPECT_EQ(t.q_end, a.record.strand == 'f' ? a.right1 : L - a.left1);
      EXPECT_EQ(t.strand, a.record.strand == 'f' ? '+' : '-');
      EXPECT_EQ(t.s_start, a.left2);
      EXPECT_EQ(t.s_end, a.right2);
      const long lq = a.right1 - a.left1, ls = a.right2 - a.left2;
      const long x = a.aligned - a.identities, g = a.gap_columns;
      EXPECT_EQ(t.identity, identity_text(x, g, lq, ls));
      const double ev = std::strtod(a.record.evalue.c_str(), nullptr);
      EXPECT_TRUE(close(std::strtod(t.evalue.c_str(), nullptr), ev, 0.051))
          << t.evalue << " against " << a.record.evalue;
      const double bits = std::strtod(a.record.bitscore.c_str(), nullptr);
      EXPECT_NEAR(std::strtod(t.bitscore.c_str(), nullptr), bits, 0.0051 * bits + 0.006)
          << t.bitscore << " against " << a.record.bitscore;
    }
  }

  // Mode 5: the leading counts from the text, the blocks from its runs of
  // aligned columns.
  {
    const RunResult r5 = run_mode(5);
    std::vector<PslRow> rows;
    try {
      rows = parse_psl(r5.out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "mode 5: " << e.what();
    }
    EXPECT_EQ(rows.size(), all.size()) << "mode 5 rows";
    int previous = -1;
    for (std::size_t i = 0; i < rows.size() && i < all.size(); ++i) {
      const CheckedAlignment& a = all[i];
      const PslRow& t = rows[i];
      SCOPED_TRACE("mode 5, " + where(a, i));
      const long L = a.record.size1;
      const std::string track = "track name=\"" + a.record.name1 + "\" description=\"empty\"";
      EXPECT_EQ(t.track, a.query_chunk != previous ? track : std::string());
      previous = a.query_chunk;
      // PSL's counts of the aligned columns: an N on either side is nCount;
      // other identities are repMatches when either letter is lowercase.
      long matches = 0, mismatches = 0, repeats = 0, ns = 0;
      for (std::size_t k = 0; k < a.seq1.size(); ++k) {
        const char x = a.seq1[k], y = a.seq2[k];
        if (x == '-' || y == '-') continue;
        // N must be tested first: N against N has '|' in the middle line and would otherwise be
        // counted as a match or a repeat.
        if (x == 'N' || x == 'n' || y == 'N' || y == 'n') {
          ++ns;
        } else if (a.mid[k] != '|') {
          ++mismatches;
        } else if (std::islower(static_cast<unsigned char>(x)) ||
                   std::islower(static_cast<unsigned char>(y))) {
          ++repeats;
        } else {
          ++matches;
        }
      }
      EXPECT_EQ(t.matches, matches);
      EXPECT_EQ(t.mismatches, mismatches);
      EXPECT_EQ(t.lowercase, repeats);
      EXPECT_EQ(t.n_count, ns);
      EXPECT_EQ(t.matches + t.mismatches + t.lowercase + t.n_count, a.aligned)
          << "PSL counts against the aligned columns (the sum of the block sizes)";
      // Each run of gap columns opens once, on the side of its first column
      // in the order of its traceback; the left piece is traced from the
      // MA's start, so a run there that switches sides opens on the side
      // of its last column. Without such runs the split is exact.
      if (a.mixed_gap_runs == 0) {
        EXPECT_EQ(t.q_gap_opens, a.gap_runs1);
        EXPECT_EQ(t.t_gap_opens, a.gap_runs2);
      } else {
        EXPECT_GE(t.q_gap_opens, a.gap_runs1);
        EXPECT_GE(t.t_gap_opens, a.gap_runs2);
        EXPECT_EQ(t.q_gap_opens + t.t_gap_opens, a.gap_runs1 + a.gap_runs2 + a.mixed_gap_runs);
      }
      EXPECT_EQ(t.q_gap_bases, a.gap_bases1);
      EXPECT_EQ(t.t_gap_bases, a.gap_bases2);
      EXPECT_EQ(t.strand, a.record.strand == 'f' ? '+' : '-');
      EXPECT_EQ(t.q_name, a.record.name1);
      EXPECT_EQ(t.q_size, L);
      EXPECT_EQ(t.q_start, a.record.strand == 'f' ? a.left1 : L - a.right1);
      EXPECT_EQ(t.q_end, a.record.strand == 'f' ? a.right1 : L - a.left1);
      EXPECT_EQ(t.t_name, a.record.name2);
      EXPECT_EQ(t.t_size, a.record.size2);
      EXPECT_EQ(t.t_start, a.left2);
      EXPECT_EQ(t.t_end, a.right2);

      // Rebuilds the block lists from the text: a block starts at the first aligned column after a
      // gap or at the beginning. The query starts count from left1 on the aligned strand, so for
      // 'r' they are not in the forward coordinates of q_start and q_end.
      std::vector<long> sizes, qs, ss;
      long u = a.left1, w = a.left2;
      bool in_block = false;
      for (std::size_t k = 0; k < a.seq1.size(); ++k) {
        const bool gap = a.mid[k] == ' ';
        if (!gap) {
          if (!in_block) {
            sizes.push_back(0);
            qs.push_back(u);
            ss.push_back(w);
          }
          ++sizes.back();
        }
        in_block = !gap;
        // The offsets advance in gap columns too, on the side that has a letter, so the next block
        // starts after the skipped letters.
        if (a.seq1[k] != '-') ++u;
        if (a.seq2[k] != '-') ++w;
      }
      EXPECT_EQ(t.block_count, static_cast<long>(sizes.size()));
      EXPECT_EQ(t.block_sizes, sizes);
      EXPECT_EQ(t.q_starts, qs);
      EXPECT_EQ(t.t_starts, ss);
      // Starting from left1 and left2 makes the first turn check that no block begins before the
      // alignment does.
      long total = 0, q_end = a.left1, t_end = a.left2;
      for (std::size_t b = 0;
           b < t.block_sizes.size() && b < t.q_starts.size() && b < t.t_starts.size(); ++b) {
        // The loop reads the parsed row rather than the rebuilt lists, and its bound takes all
        // three lists because their lengths may differ after a failed comparison.
        total += t.block_sizes[b];
        EXPECT_LE(q_end, t.q_starts[b]) << "blocks overlap on the query";
        EXPECT_LE(t_end, t.t_starts[b]) << "blocks overlap on the subject";
        q_end = t.q_starts[b] + t.block_sizes[b];
        t_end = t.t_starts[b] + t.block_sizes[b];
      }
      EXPECT_EQ(total, a.aligned) << "block sizes against the aligned columns";
      EXPECT_LE(q_end, a.right1);
      EXPECT_LE(t_end, a.right2);
    }
  }

  // Reached only when no mode 1 record was skipped, so the complete list is passed on.
  check_standard_formats(all, in.query, in.subject, options, files);
  return run;
}

}  // namespace zelk::test
