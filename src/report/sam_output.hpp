// SAM: the chunks of the second file are the references (one @SQ line each,
// with its length), each alignment one record with its query chunk as the
// read. Flag 16 marks a reverse alignment, whose SEQ is the reverse
// complement of the aligned query region; the unaligned ends of the query
// are hard clips; the CIGAR uses '=' and 'X'; MAPQ 255 (not available).
// Tags: NM:i (substitutions, N columns and gap letters, as samtools calmd
// counts them), AS:i (the score) and ZE:f (the E-value).
#pragma once

#include <cstdio>

#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "report/standard_record.hpp"

namespace zelk {

// @HD, the @SQ lines of the second file's chunks, and @PG with the command line.
void write_sam_header(const Parameters& gp, const RunState& gv, std::FILE* out);

void write_sam(std::FILE* out, const StandardRecord& r);

}  // namespace zelk
