/*
 * Turns one MA into what the output formats print, and writes its CIGAR. The figures come first,
 * since they supply the two chunk pointers on which the path is then traced and its columns
 * counted. The record borrows the MA, names and sequence data, so these must outlive it.
 */
#include "report/standard_record.hpp"

#include "stats/karlin_altschul.hpp"

namespace zelk {

AlignmentFigures alignment_figures(const Parameters& gp, const RunState& gv, const MA& m) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  AlignmentFigures f;
  f.L = s1.chunksize[m.query_chunk];
  f.reverse = m.reverse != 0;
  // Reversal swaps the two ends: with L = 100, left1 = 10 and right1 = 30, the forward region is
  // [70, 90), still 20 long.
  f.q_start = f.reverse ? f.L - m.right1 : m.left1;
  f.q_end = f.reverse ? f.L - m.left1 : m.right1;
  // The query length of the chunk's score threshold (the whole first file with -S 0).
  const long query_length = statistics_query_length(gp, f.L, s1.size);
  f.evalue = computeEvalue(gp.gp_k, gp.gp_lambda, query_length, s2.size, m.score);
  f.bitscore = computeBitScore(gp.gp_k, gp.gp_lambda, m.score);
  // The same chunkstart serves both buffers, so the reverse data must keep each chunk at its
  // forward offset.
  const std::uint8_t* query_data = f.reverse ? gv.gv_data_rev.data() : s1.data.data();
  f.query = query_data + s1.chunkstart[m.query_chunk];
  f.other = s2.data.data() + s2.chunkstart[m.chunk];
  return f;
}

StandardRecord standard_record(const Parameters& gp, const RunState& gv, const MA& m,
                               std::FILE* log) {
  StandardRecord r;
  r.ma = &m;
  r.f = alignment_figures(gp, gv, m);
  r.query_name = &gv.seq1->chunkword[m.query_chunk];
  r.subject_name = &gv.seq2->chunkword[m.chunk];
  r.subject_size = gv.seq2->chunksize[m.chunk];
  r.path = alignment_path(gp, r.f.query, r.f.other, m, log);
  r.counts = count_path(r.path, r.f.query, r.f.other);
  return r;
}

// Run-length encodes the columns: two matches, a mismatch and two query-only columns give 2=1X2I.
void write_cigar(std::FILE* out, const StandardRecord& r, long clip_front, long clip_back) {
  if (clip_front > 0) std::fprintf(out, "%ldH", clip_front);
  char op = 0;
  long length = 0;
  for_each_column(r.path, [&](ColumnKind kind, long u, long w) {
    char c = 'I';
    if (kind == ColumnKind::kSecondOnly) {
      c = 'D';
    } else if (kind == ColumnKind::kAligned) {
      c = classify_pair(r.f.query[u], r.f.other[w]) == PairClass::kMatch ? '=' : 'X';
    }
    // A run is written when the operation changes; the zero length at the start suppresses an
    // empty first run.
    if (c != op && length > 0) std::fprintf(out, "%ld%c", length, op);
    if (c != op) length = 0;
    op = c;
    ++length;
  });
  // The last run has no following change to trigger it, so it is written here.
  if (length > 0) std::fprintf(out, "%ld%c", length, op);
  if (clip_back > 0) std::fprintf(out, "%ldH", clip_back);
}

}  // namespace zelk
