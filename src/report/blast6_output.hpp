// BLAST's tabular format, as `blastn -outfmt 6` writes it: no header, 12
// columns per alignment (query id, subject id, % identity, alignment length,
// mismatches, gap openings, q. start, q. end, s. start, s. end, E-value, bit
// score), 1-based inclusive positions, the query ascending and the subject
// descending on the minus strand.
#pragma once

#include <cstdio>
#include <string>

#include "report/standard_record.hpp"

namespace zelk {

void write_blast6(std::FILE* out, const StandardRecord& r);

// The E-value and the bit score as BLAST+ prints them in its tabular
// formats (checked against blastn 2.12): "0.0" below 1e-180, then "%.2e",
// "%.3f", "%.2f", "%.1f", "%.0f" by range; bit scores as "%.1f" up to 99.9,
// the integer part above, "%.3e" above 99999.
std::string blast_evalue_text(double evalue);
std::string blast_bitscore_text(double bitscore);

}  // namespace zelk
