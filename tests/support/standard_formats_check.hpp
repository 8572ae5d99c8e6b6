// The standard formats of a run (maf, sam, paf, blast6, bed12) against the
// mode 1 text of the same run: the same alignments in the same order, with
// names, coordinates, letters, CIGARs, counts and scores that follow from
// that text. Called by check_consistency once mode 1 has been checked.
#pragma once

#include <string>
#include <vector>

#include "support/consistency_check.hpp"
#include "support/output_parsers.hpp"

namespace zelk::test {

void check_standard_formats(const std::vector<CheckedAlignment>& alignments,
                            const std::vector<FastaRecord>& query,
                            const std::vector<FastaRecord>& subject,
                            const std::vector<std::string>& options,
                            const std::vector<std::string>& files);

}  // namespace zelk::test
