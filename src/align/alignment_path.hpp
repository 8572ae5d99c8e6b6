// The columns of an MA's alignment as runs, for the standard output formats
// (MAF, SAM, PAF, BLAST tabular, BED12) and the PSL counts: the same
// piece-by-piece alignment that the statistics count and the text shows.
//
// Sequence "1" is the query chunk as searched (the reverse complement chunk
// for a reverse MA), sequence "2" the MA's chunk of the second file; offsets
// are 0-based within them. The runs start at (left1, left2) and cover
// [left1, right1) and [left2, right2) exactly, in alignment order.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ma.hpp"
#include "core/parameters.hpp"

namespace zelk {

enum class ColumnKind : std::uint8_t {
  kAligned,    // a letter of each sequence (identity or substitution)
  kFirstOnly,  // a letter of sequence 1 against a gap (an insertion in SAM terms)
  kSecondOnly  // a letter of sequence 2 against a gap (a deletion in SAM terms)
};

struct ColumnRun {
  ColumnKind kind;
  long length;
};

struct AlignmentPath {
  long start1 = 0;              // left1
  long start2 = 0;              // left2
  std::vector<ColumnRun> runs;  // consecutive runs are of different kinds
};

// Traces the MA. Should a traced piece ever skip letters or step back over
// letters already placed (a piece left out, a traceback cut short by a
// warning, tuples that overlap), the runs still cover each region once: the
// letters skipped become gap columns and the columns stepped back over are
// dropped. Warnings of the piece routines go to `log`.
AlignmentPath alignment_path(const Parameters& gp, const std::uint8_t* first,
                             const std::uint8_t* second, const MA& ma, std::FILE* log);

// Calls v(kind, u, w) for every column of the path in order, with u and w
// the offsets of its letters (for a gap column, the offset of the next
// letter on the gapped side).
template <class Visitor>
void for_each_column(const AlignmentPath& path, Visitor&& v) {
  long u = path.start1;
  long w = path.start2;
  for (const ColumnRun& run : path.runs) {
    for (long k = 0; k < run.length; ++k) {
      v(run.kind, u, w);
      if (run.kind != ColumnKind::kSecondOnly) ++u;
      if (run.kind != ColumnKind::kFirstOnly) ++w;
    }
  }
}

// What the standard formats count in an aligned column. N (either case) on
// either side matches nothing, as samtools and the UCSC tools count it;
// otherwise two letters match when equal after folding lowercase to
// uppercase and U to T.
enum class PairClass : std::uint8_t { kMatch, kMismatch, kN };
PairClass classify_pair(std::uint8_t code1, std::uint8_t code2);

// Counts of a path over the letters of both sequences.
struct PathCounts {
  long columns = 0;            // all columns
  long matches = 0;            // aligned, kMatch
  long lowercase_matches = 0;  // of those, with a lowercase letter on either side
  long mismatches = 0;         // aligned, kMismatch
  long n_columns = 0;          // aligned, kN
  long first_gap_bases = 0;    // kFirstOnly columns
  long second_gap_bases = 0;   // kSecondOnly columns
  long gap_openings = 0;       // runs of kFirstOnly or kSecondOnly columns (BLAST's gap openings)
  long aligned() const { return matches + mismatches + n_columns; }
  // NM of SAM: mismatching and N columns and the letters against gaps, as
  // samtools calmd counts them.
  long edit_distance() const { return mismatches + n_columns + first_gap_bases + second_gap_bases; }
};
PathCounts count_path(const AlignmentPath& path, const std::uint8_t* first,
                      const std::uint8_t* second);

}  // namespace zelk
