/*
 * Prints the result list in the display mode chosen by gp_display. result_output writes the mode's
 * header if it has one, then follows the next links from the first MA until the list or
 * gp_output_limit ends. Modes from kDisplayMaf on go through a table of writers that take a
 * StandardRecord; the lower modes use the figures computed by derive and the functions here.
 * Coordinates in an MA are 0-based and half-open, and on a reverse alignment the query pair counts
 * along the reverse complement, which is why the writers treat the two strands apart.
 */
#include "report/result_output.hpp"

#include <cmath>
#include <iterator>

#include "align/alignment_display.hpp"
#include "align/alignment_path.hpp"
#include "align/psl_blocks.hpp"
#include "core/nucleotide_code.hpp"
#include "report/bed12_output.hpp"
#include "report/blast6_output.hpp"
#include "report/maf_output.hpp"
#include "report/paf_output.hpp"
#include "report/sam_output.hpp"
#include "report/standard_record.hpp"

namespace zelk {
namespace {

// What every mode derives from one MA.
struct Derived : AlignmentFigures {
  long lq = 0;  // query span
  long ls = 0;  // other span
  long g = 0;   // gap columns
  long x = 0;   // substitutions
};

// The base part is assigned through a reference to AlignmentFigures, then the spans and sums are
// added from the MA. The casts make the arithmetic run in long, whatever the width of the MA's
// fields.
Derived derive(const Parameters& gp, const RunState& gv, const MA& m) {
  Derived d;
  static_cast<AlignmentFigures&>(d) = alignment_figures(gp, gv, m);
  d.lq = static_cast<long>(m.right1) - m.left1;
  d.ls = static_cast<long>(m.right2) - m.left2;
  d.g = m.gap_columns;
  d.x = static_cast<long>(m.transitions) + m.transversions;
  return d;
}

// Positions are printed 1-based and inclusive. With L = 100, left1 = 10 and right1 = 30, a forward
// query prints as 11-30 and a reverse one as 90-71, the same 20 letters counted from the other
// end. `full` adds the names, scores and mutation figures after the first line.
void write_positions(const RunState& gv, std::FILE* out, const MA& m, const Derived& d, bool full) {
  if (d.reverse) {
    // The query pair runs from its high end down to its low end.
    std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", d.L - m.left1, d.L + 1 - m.right1,
                 static_cast<long>(m.left2) + 1, static_cast<long>(m.right2));
  } else {
    std::fprintf(out, "*(%ld-%ld)(%ld-%ld)", static_cast<long>(m.left1) + 1,
                 static_cast<long>(m.right1), static_cast<long>(m.left2) + 1,
                 static_cast<long>(m.right2));
  }
  std::fprintf(out, " Ev: %g s: %ld/%ld %c\n", d.evalue, d.lq, d.ls, d.reverse ? 'r' : 'f');
  if (!full) return;
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  std::fprintf(out, "* \"%s\" (%ld bp) / \"%s\" (%ld bp)\n", s1.chunkname[m.query_chunk].c_str(),
               d.L, s2.chunkname[m.chunk].c_str(), static_cast<long>(s2.chunksize[m.chunk]));
  // Narrowed to float first, so the digits printed are those of the float value.
  std::fprintf(out, "* score = %ld : bitscore = %.2f\n", static_cast<long>(m.score),
               static_cast<double>(static_cast<float>(d.bitscore)));
  const double triplet = triplet_probability(m.mutations1[0], m.mutations1[1], m.mutations1[2]);
  std::fprintf(out,
               "* mutations per triplet %ld, %ld, %ld (%.2e) | ts : %ld tv : %ld | entropy : "
               "%g\n\n",
               static_cast<long>(m.mutations1[0]), static_cast<long>(m.mutations1[1]),
               static_cast<long>(m.mutations1[2]), static_cast<double>(static_cast<float>(triplet)),
               static_cast<long>(m.transitions), static_cast<long>(m.transversions),
               static_cast<double>(m.entropy));
}

void write_tabular(const RunState& gv, std::FILE* out, const MA& m, const Derived& d) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  std::fprintf(out, "%s\t%s\t", s1.chunkname[m.query_chunk].c_str(), s2.chunkname[m.chunk].c_str());
  std::fprintf(out, "%3.2f\t", identity_percent(m));
  // Alignment length in columns: a column with two letters adds 2 to lq + ls, a gap column adds 1
  // there and 1 through g, so the sum is twice the columns. 100 paired columns and 4 gap columns
  // give (204 + 4) / 2 = 104.
  std::fprintf(out, "%ld\t", (d.lq + d.ls + d.g) / 2);
  std::fprintf(out, "%ld\t%ld\t", d.x, d.g);
  if (d.reverse) {
    // Query ascending, the other sequence descending.
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", d.L + 1 - m.right1, d.L - m.left1,
                 static_cast<long>(m.right2), static_cast<long>(m.left2) + 1);
  } else {
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t", static_cast<long>(m.left1) + 1,
                 static_cast<long>(m.right1), static_cast<long>(m.left2) + 1,
                 static_cast<long>(m.right2));
  }
  std::fprintf(out, "%.2g\t%.3g\n", d.evalue, d.bitscore);
}

// Both pairs ascend on either strand here, so the f/r letter alone tells a reverse alignment. The
// 2 and 3 in the last two formats are minimum widths, not precisions.
void write_light(std::FILE* out, const MA& m, const Derived& d) {
  if (d.reverse) {
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld", d.L + 1 - m.right1, d.L - m.left1,
                 static_cast<long>(m.left2) + 1, static_cast<long>(m.right2));
  } else {
    std::fprintf(out, "%ld\t%ld\t%ld\t%ld", static_cast<long>(m.left1) + 1,
                 static_cast<long>(m.right1), static_cast<long>(m.left2) + 1,
                 static_cast<long>(m.right2));
  }
  std::fprintf(out, "\t%ld\t%ld\t%c\t%2g\t%3g\n", d.lq, d.ls, d.reverse ? 'r' : 'f', d.bitscore,
               d.evalue);
}

// Starts a new track when the query chunk differs from that of the previous alignment. It only
// compares; the caller must store the new chunk after its line, or every alignment would get a
// track line. Query chunks 0, 0, 1, 0 in list order give three track lines, since a chunk that
// comes back counts as a change.
void write_track(const RunState& gv, std::FILE* out, const MA& m, int* previous_chunk) {
  if (m.query_chunk != *previous_chunk) {
    std::fprintf(out, "track name=\"%s\" description=\"%s\"\n",
                 gv.seq1->chunkname[m.query_chunk].c_str(), "empty");
  }
}

// Starts stay 0-based with exclusive ends, as BED has them, so nothing is added to left2, unlike
// in the text modes above.
void write_bed(const RunState& gv, std::FILE* out, const MA& m, const Derived& d,
               int* previous_chunk) {
  write_track(gv, out, m, previous_chunk);
  const long start = d.q_start;
  const long end = d.q_end;
  std::fprintf(out, "%s\t", gv.seq1->chunkname[m.query_chunk].c_str());
  std::fprintf(out, "%ld\t%ld\t%c\t%ld\t%ld\t", start, end, d.reverse ? '-' : '+',
               static_cast<long>(m.left2), static_cast<long>(m.right2));
  std::fprintf(out, "%.3g\t%.2g\t", d.bitscore, d.evalue);
  std::fprintf(out, "%3.2f\n", identity_percent(m));
  *previous_chunk = m.query_chunk;
}

void write_psl(const Parameters& gp, const RunState& gv, std::FILE* out, std::FILE* log,
               const MA& m, const Derived& d, int* previous_chunk) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  write_track(gv, out, m, previous_chunk);
  // PSL's counts add up to the aligned columns (the sum of the block sizes):
  // matches outside repeats, mismatches, matches with a lowercase (repeat)
  // letter on either side, and columns with an N on either side.
  const PathCounts c = count_path(alignment_path(gp, d.query, d.other, m, log), d.query, d.other);
  // Lowercase matches are taken out here because they have a column of their own two fields on;
  // counting them in both would break the sum.
  std::fprintf(out, "%ld\t", c.matches - c.lowercase_matches);
  std::fprintf(out, "%ld\t", c.mismatches);
  std::fprintf(out, "%ld\t%ld\t", c.lowercase_matches, c.n_columns);
  std::fprintf(out, "%ld\t%ld\t", static_cast<long>(m.gap_opens1), static_cast<long>(m.gap_bases1));
  std::fprintf(out, "%ld\t%ld\t", static_cast<long>(m.gap_opens2), static_cast<long>(m.gap_bases2));
  std::fprintf(out, "%c\t", d.reverse ? '-' : '+');
  const long start = d.q_start;
  const long end = d.q_end;
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", s1.chunkname[m.query_chunk].c_str(), d.L, start, end);
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t", s2.chunkname[m.chunk].c_str(),
               static_cast<long>(s2.chunksize[m.chunk]), static_cast<long>(m.left2),
               static_cast<long>(m.right2));
  // The four calls differ only in their last argument, and their order fixes the order of the
  // line's closing fields. The tabs between them and the final newline are written here.
  psl_blocks_MA(gp, out, log, d.query, d.other, 0, m, 4);
  std::fputc('\t', out);
  psl_blocks_MA(gp, out, log, d.query, d.other, 0, m, 3);
  std::fputc('\t', out);
  psl_blocks_MA(gp, out, log, d.query, d.other, 0, m, 1);
  std::fputc('\t', out);
  psl_blocks_MA(gp, out, log, d.query, d.other, 0, m, 2);
  std::fputc('\n', out);
  *previous_chunk = m.query_chunk;
}

// The writers of the standard formats, in -d order from kDisplayMaf.
using StandardWriter = void (*)(std::FILE*, const StandardRecord&);
// Indexed by gp_display - kDisplayMaf, so a new mode needs its writer at the matching place.
constexpr StandardWriter kStandardWriters[] = {write_maf, write_sam, write_paf, write_blast6,
                                               write_bed12};
// Catches a missing or surplus writer at compile time, but not two writers in the wrong order.
static_assert(std::size(kStandardWriters) == kNbDisplayModes - kDisplayMaf);

// gp_display must lie from kDisplayMaf up to, but not including, kNbDisplayModes, since the index
// is not checked. The record is a temporary that lives until the writer returns, so a writer must
// not keep a reference to it.
void write_standard(const Parameters& gp, const RunState& gv, std::FILE* out, std::FILE* log,
                    const MA& m) {
  kStandardWriters[gp.gp_display - kDisplayMaf](out, standard_record(gp, gv, m, log));
}

}  // namespace

// Multinomial probability that n = a + b + c mutations, each equally likely to fall on any of the
// three triplet positions, split as a, b, c: n! / (a! b! c! 3^n). The first loop builds n! / 3^n
// factor by factor and the others divide by the factorials. For 2, 1, 0 the product is 1/3 * 2/3 *
// 3/3 = 2/9, and halving it gives 1/9. With no mutations the result is 1.
double triplet_probability(int a, int b, int c) {
  const int n = a + b + c;
  double p = 1.0;
  for (int i = 1; i <= n; ++i) p *= static_cast<double>(i) / 3.0;
  for (int i = 2; i <= a; ++i) p /= i;
  for (int i = 2; i <= b; ++i) p /= i;
  for (int i = 2; i <= c; ++i) p /= i;
  // An overflow to infinity survives the divisions, so this one test after the loops is enough.
  if (std::isfinite(p)) return p;
  // Past about 440 substitutions the running product overflows; the same
  // value in log space (it may well underflow to 0).
  const double log_p = std::lgamma(n + 1.0) - std::lgamma(a + 1.0) - std::lgamma(b + 1.0) -
                       std::lgamma(c + 1.0) - n * std::log(3.0);
  return std::exp(log_p);
}

// Share of columns that are neither substitution nor gap. The denominator is twice the number of
// columns, hence the factor 2: with 104 columns, 6 substitutions and 4 gap columns this is 100 -
// 200 * 10 / 208, about 90.38. The spans must not both be empty, as the sum is a divisor.
double identity_percent(const MA& m) {
  const long lq = static_cast<long>(m.right1) - m.left1;
  const long ls = static_cast<long>(m.right2) - m.left2;
  const long g = m.gap_columns;
  const long x = static_cast<long>(m.transitions) + m.transversions;
  return 100.0 - 100.0 * 2.0 * static_cast<double>(x + g) / static_cast<double>(lq + ls + g);
}

// The header comes before the test for an empty list or a limit of zero or less, so a run without
// alignments still gets one in the modes that have it.
void result_output(const Parameters& gp, const RunState& gv, std::FILE* out, std::FILE* log,
                   const MA* first) {
  switch (gp.gp_display) {
    case 2:
      // The doubled percent sign prints as one, because this text goes through fprintf; the fputs
      // text of mode 3 needs no such escape.
      std::fprintf(out,
                   "# Fields: Query id, Subject id, %% identity, alignment length, mismatches, gap "
                   "openings, q. start, q. end, s. start, s. end, e-value, bit score\n");
      break;
    case 3:
      std::fputs(
          "# q. start,\tq. end,\ts. start,\ts. end,\tq. length,\ts.length,\tf/r\tbit "
          "score\te-value\n",
          out);
      break;
    case 4:
      std::fprintf(out,
                   "# s. id,\ts. start,\ts. end,\tstrand,\tq. start,\tq. end,\tbit "
                   "score\te-value\t%%identity\n");
      break;
    case kDisplayMaf:
      write_maf_header(out);
      break;
    case kDisplaySam:
      write_sam_header(gp, gv, out);
      break;
    default:
      break;
  }
  if (first == nullptr || gp.gp_output_limit <= 0) return;
  int count = 0;
  // Lives outside the loop so that the BED and PSL writers can compare one alignment's chunk with
  // the last. -1 matches no valid chunk index, so the first alignment opens a track.
  int previous_chunk = -1;
  for (const MA* m = first; m != nullptr; m = m->next) {
    if (gp.gp_display >= kDisplayMaf) {
      write_standard(gp, gv, out, log, *m);
      // The limit is tested after writing, which is right because it is at least 1 here. This
      // branch needs its own test, as the continue skips the one at the end of the loop.
      if (++count >= gp.gp_output_limit) break;
      continue;
    }
    const Derived d = derive(gp, gv, *m);
    switch (gp.gp_display) {
      case 0:
        write_positions(gv, out, *m, d, false);
        break;
      case 1:
        write_positions(gv, out, *m, d, true);
        display_MA(gp, out, log, d.query, d.other, *m, static_cast<int>(d.L));
        break;
      case 2:
        write_tabular(gv, out, *m, d);
        break;
      case 3:
        write_light(out, *m, d);
        break;
      case 4:
        write_bed(gv, out, *m, d, &previous_chunk);
        break;
      case 5:
        write_psl(gp, gv, out, log, *m, d, &previous_chunk);
        break;
      default:
        break;
    }
    if (++count >= gp.gp_output_limit) break;
  }
}

}  // namespace zelk
