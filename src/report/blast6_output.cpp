/*
 * Writes an alignment as one tab-separated BLAST line, with the E-value and bit score turned into
 * text by their own range-dependent formatters.
 */
#include "report/blast6_output.hpp"

#include <cstdarg>
#include <utility>

namespace zelk {
namespace {

__attribute__((format(printf, 1, 2))) std::string text(const char* format, ...) {
  // Longer results are cut to 63 characters by vsnprintf.
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

std::string blast_evalue_text(double evalue) {
  if (evalue < 1.0e-180) return "0.0";
  // The limit lies just under 0.001 so that three decimals still show a digit: 0.00095 prints as
  // 0.001.
  if (evalue < 0.0009) return text("%.2e", evalue);
  if (evalue < 0.1) return text("%.3f", evalue);
  if (evalue < 1.0) return text("%.2f", evalue);
  if (evalue < 10.0) return text("%.1f", evalue);
  return text("%.0f", evalue);
}

std::string blast_bitscore_text(double bitscore) {
  if (bitscore > 99999) return text("%.3e", bitscore);
  // The cast drops the fraction instead of rounding, so 150.9 prints as 150.
  if (bitscore > 99.9) return text("%ld", static_cast<long>(bitscore));
  return text("%.1f", bitscore);
}

void write_blast6(std::FILE* out, const StandardRecord& r) {
  const MA& m = *r.ma;
  const PathCounts& c = r.counts;
  const double identity =
      c.columns > 0 ? 100.0 * static_cast<double>(c.matches) / static_cast<double>(c.columns) : 0;
  std::fprintf(out, "%s\t%s\t%.3f\t%ld\t%ld\t%ld\t", r.query_name->c_str(), r.subject_name->c_str(),
               identity, c.columns, c.mismatches + c.n_columns, c.gap_openings);
  // A 0-based start with an exclusive end needs only the start raised: [99, 200) becomes 100 to
  // 200, and the swap below makes it 200 to 100 on the reverse strand.
  long s_start = static_cast<long>(m.left2) + 1;
  long s_end = m.right2;
  if (r.f.reverse) std::swap(s_start, s_end);
  std::fprintf(out, "%ld\t%ld\t%ld\t%ld\t%s\t%s\n", r.f.q_start + 1, r.f.q_end, s_start, s_end,
               blast_evalue_text(r.f.evalue).c_str(), blast_bitscore_text(r.f.bitscore).c_str());
}

}  // namespace zelk
