/*
 * Writes one alignment as a single tab-separated line: the names, coordinates and counts first,
 * then the tags, the last of which is completed by write_cigar before the newline ends the record.
 */
#include "report/paf_output.hpp"

namespace zelk {

void write_paf(std::FILE* out, const StandardRecord& r) {
  const MA& m = *r.ma;
  std::fprintf(out, "%s\t%ld\t%ld\t%ld\t%c\t%s\t%ld\t%ld\t%ld\t%ld\t%ld\t255\t",
               r.query_name->c_str(), r.f.L, r.f.q_start, r.f.q_end, r.f.reverse ? '-' : '+',
               r.subject_name->c_str(), r.subject_size, static_cast<long>(m.left2),
               static_cast<long>(m.right2), r.counts.matches, r.counts.columns);
  std::fprintf(out, "NM:i:%ld\tAS:i:%ld\tZE:f:%.3g\tcg:Z:", r.counts.edit_distance(),
               static_cast<long>(m.score), r.f.evalue);
  write_cigar(out, r, 0, 0);
  std::fputc('\n', out);
}

}  // namespace zelk
