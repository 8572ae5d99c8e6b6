// minimap2's PAF: query name, length, start, end (0-based, forward strand),
// strand, target name, length, start, end, matching bases, alignment
// columns, MAPQ 255; then NM:i, AS:i (the score), ZE:f (the E-value) and
// cg:Z, the CIGAR on the target's forward strand with the query
// reverse-complemented for '-', as minimap2 writes it.
#pragma once

#include <cstdio>

#include "report/standard_record.hpp"

namespace zelk {

void write_paf(std::FILE* out, const StandardRecord& r);

}  // namespace zelk
