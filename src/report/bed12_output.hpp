// BED12 on the query: the query's name and forward-strand range (0-based,
// end exclusive), the name "<subject>:<start>-<end>" (the subject range
// 1-based inclusive, as samtools writes regions), a score of 0 to 1000 (ten
// times the % identity of the alignment columns, rounded), the strand, the
// thick range equal to the whole range, item colour 0, and the blocks: the
// runs of query letters aligned with a letter of the subject. A query letter
// against a gap splits a block; a subject letter against a gap leaves the
// query run whole (BED12 blocks never touch).
#pragma once

#include <cstdio>

#include "report/standard_record.hpp"

namespace zelk {

void write_bed12(std::FILE* out, const StandardRecord& r);

}  // namespace zelk
