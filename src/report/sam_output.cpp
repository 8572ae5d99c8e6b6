#include "report/sam_output.hpp"

#include <string>

#include "core/nucleotide_code.hpp"

namespace zelk {
namespace {

constexpr char kVersion[] = "1.14";

// SEQ letters: uppercase, U written as T (SAM has no U).
char sam_letter(std::uint8_t code) {
  const char c = code_letter[code & 15];
  return c == 'U' ? 'T' : c;
}

}  // namespace

void write_sam_header(const Parameters& gp, const RunState& gv, std::FILE* out) {
  std::fputs("@HD\tVN:1.6\tSO:unsorted\n", out);
  const SequenceData& s2 = *gv.seq2;
  for (int k = 0; k < s2.nbchunks; ++k) {
    std::fprintf(out, "@SQ\tSN:%s\tLN:%ld\n", s2.chunkword[k].c_str(),
                 static_cast<long>(s2.chunksize[k]));
  }
  // A header field ends at a tab or a line end.
  std::string command = gp.gp_command_line;
  for (char& c : command) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(out, "@PG\tID:zelk\tPN:zelk\tVN:%s\tCL:%s\n", kVersion, command.c_str());
}

void write_sam(std::FILE* out, const StandardRecord& r) {
  const MA& m = *r.ma;
  std::fprintf(out, "%s\t%d\t%s\t%ld\t255\t", r.query_name->c_str(), r.f.reverse ? 16 : 0,
               r.subject_name->c_str(), static_cast<long>(m.left2) + 1);
  // The read is the query chunk as searched: on it the alignment runs from
  // left1 to right1, for a reverse alignment too.
  write_cigar(out, r, m.left1, r.f.L - m.right1);
  std::fputs("\t*\t0\t0\t", out);
  for (int i = m.left1; i < m.right1; ++i) std::fputc(sam_letter(r.f.query[i]), out);
  std::fprintf(out, "\t*\tNM:i:%ld\tAS:i:%ld\tZE:f:%.3g\n", r.counts.edit_distance(),
               static_cast<long>(m.score), r.f.evalue);
}

}  // namespace zelk
