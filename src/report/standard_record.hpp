// What the standard output formats (MAF, SAM, PAF, BLAST tabular, BED12)
// print of one MA: names, coordinates on both strands, scores and the
// columns of its alignment. Sequences are named by the first word of their
// header, as samtools, BLAST, LAST and minimap2 name them.
//
// "Query" is the MA's chunk of the first file, "subject" its chunk of the
// second. left1/right1 are on the query as searched (the reverse complement
// chunk for a reverse MA); f.q_start/f.q_end are the same region on the
// forward strand. All 0-based, half-open.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "align/alignment_path.hpp"
#include "core/ma.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// The figures every output mode derives from an MA.
struct AlignmentFigures {
  long L = 0;  // query chunk length
  bool reverse = false;
  long q_start = 0;  // forward-strand query region
  long q_end = 0;
  double evalue = 0;
  double bitscore = 0;
  const std::uint8_t* query = nullptr;  // query chunk as searched
  const std::uint8_t* other = nullptr;  // the MA's chunk of the second file
};

// The E-value uses the query length of the chunk's score threshold
// (statistics_query_length).
AlignmentFigures alignment_figures(const Parameters& gp, const RunState& gv, const MA& m);

struct StandardRecord {
  const MA* ma = nullptr;
  AlignmentFigures f;
  const std::string* query_name = nullptr;
  const std::string* subject_name = nullptr;
  long subject_size = 0;
  AlignmentPath path;
  PathCounts counts;
};

// The record of one MA, its path traced (warnings of the traceback go to
// `log`).
StandardRecord standard_record(const Parameters& gp, const RunState& gv, const MA& m,
                               std::FILE* log);

// The CIGAR of the path in sequence-2 order ('=' match, 'X' mismatch or N,
// 'I' a query letter against a gap, 'D' a subject letter against a gap),
// between `clip_front` and `clip_back` hard clips when they are not 0.
void write_cigar(std::FILE* out, const StandardRecord& r, long clip_front, long clip_back);

}  // namespace zelk
