// Whole-output consistency of a zelk run: runs the binary in every output
// mode with the same options and checks, for every alignment, that the
// mode 1 text is the input letters at the printed coordinates, that its
// counts agree with its text, and that modes 0, 2, 3, 4 and 5 print the same
// alignments in the same order with figures that agree with that text.
// Failures are reported with gtest's EXPECT macros, naming the alignment.
#pragma once

#include <string>
#include <vector>

#include "support/output_parsers.hpp"

namespace zelk::test {

// One alignment as read back from mode 1, with the figures derived from its
// text. left1/right1 lie on the query chunk as searched (the reverse
// complement chunk for 'r'), 0-based half-open; left2/right2 on the subject
// chunk.
struct CheckedAlignment {
  PositionRecord record;
  int query_chunk = -1, subject_chunk = -1;
  long left1 = 0, right1 = 0, left2 = 0, right2 = 0;
  std::string seq1, mid, seq2;  // the whole text, blocks joined
  long aligned = 0, identities = 0, gap_columns = 0, gap_bases1 = 0, gap_bases2 = 0;
  // Runs of consecutive gap columns: all first-sequence letters against
  // gaps, all second-sequence letters against gaps, or both (possible with
  // the single gap state when extending costs little).
  long gap_runs1 = 0, gap_runs2 = 0, mixed_gap_runs = 0;
  long text_score = 0;  // the text rescored with the run's matrix and gap costs
};

struct ConsistencyRun {
  std::vector<CheckedAlignment> alignments;
  std::string report;  // standard error of the mode 1 run
};

// Runs zelk with `options` + `files` in modes 0 to 5 and checks them all
// (see above). `files` are the one or two FASTA paths as given to zelk.
ConsistencyRun check_consistency(const std::vector<std::string>& options,
                                 const std::vector<std::string>& files);

}  // namespace zelk::test
