// MAF (multiple alignment format) with two rows per alignment block: the
// subject (second file) first, always on '+', then the query, on '-' for a
// reverse alignment, as LAST writes a query against its reference. A row
// gives the sequence's name, its 0-based start on the row's strand, the
// letters it covers, the strand, its length and the gapped text (letters as
// read, lowercase kept). The "a" line holds the score and the E-value (E=).
#pragma once

#include <cstdio>

#include "report/standard_record.hpp"

namespace zelk {

void write_maf_header(std::FILE* out);
void write_maf(std::FILE* out, const StandardRecord& r);

}  // namespace zelk
