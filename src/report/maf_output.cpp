#include "report/maf_output.hpp"

#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

// The gapped text of one row: `first` selects the query's letters.
void write_row_text(std::FILE* out, const StandardRecord& r, bool first) {
  for_each_column(r.path, [&](ColumnKind kind, long u, long w) {
    if (first) {
      std::fputc(kind == ColumnKind::kSecondOnly ? '-' : code_letter[r.f.query[u] & 31], out);
    } else {
      std::fputc(kind == ColumnKind::kFirstOnly ? '-' : code_letter[r.f.other[w] & 31], out);
    }
  });
  std::fputc('\n', out);
}

}  // namespace

void write_maf_header(std::FILE* out) { std::fputs("##maf version=1\n\n", out); }

void write_maf(std::FILE* out, const StandardRecord& r) {
  const MA& m = *r.ma;
  std::fprintf(out, "a score=%ld E=%.3g\n", static_cast<long>(m.score), r.f.evalue);
  std::fprintf(out, "s %s %ld %ld + %ld ", r.subject_name->c_str(), static_cast<long>(m.left2),
               static_cast<long>(m.right2) - m.left2, r.subject_size);
  write_row_text(out, r, false);
  // On '-' the start counts from the end of the forward strand, which is
  // left1 on the reverse complement chunk that was searched.
  std::fprintf(out, "s %s %ld %ld %c %ld ", r.query_name->c_str(), static_cast<long>(m.left1),
               static_cast<long>(m.right1) - m.left1, r.f.reverse ? '-' : '+', r.f.L);
  write_row_text(out, r, true);
  std::fputc('\n', out);
}

}  // namespace zelk
