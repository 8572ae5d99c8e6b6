/*
 * Turns one alignment into a BED12 line on the query. query_blocks walks the path and collects
 * half-open runs of aligned letters, already in forward-strand order, and write_bed12 derives the
 * range, block sizes and block offsets from them.
 */
#include "report/bed12_output.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelk {
namespace {

struct Block {
  long start;  // on the forward strand of the query
  long end;
};

// The blocks of aligned query letters, in forward-strand order.
std::vector<Block> query_blocks(const StandardRecord& r) {
  std::vector<Block> blocks;
  bool open = false;
  for_each_column(r.path, [&](ColumnKind kind, long u, long /*w*/) {
    if (kind == ColumnKind::kAligned) {
      if (open) {
        blocks.back().end = u + 1;
      } else {
        blocks.push_back({u, u + 1});
      }
      open = true;
    } else if (kind == ColumnKind::kFirstOnly) {
      // Only a query letter against a gap closes the block; other column kinds leave it open, so
      // the next aligned column extends it.
      open = false;
    }
  });
  if (r.f.reverse) {
    // Mirroring swaps the roles of start and end: with L = 100, [10, 20) becomes [80, 90). The
    // blocks then run backwards, hence the reversal.
    for (Block& b : blocks) b = {r.f.L - b.end, r.f.L - b.start};
    std::reverse(blocks.begin(), blocks.end());
  }
  return blocks;
}

}  // namespace

void write_bed12(std::FILE* out, const StandardRecord& r) {
  const std::vector<Block> blocks = query_blocks(r);
  if (blocks.empty()) return;  // nothing aligned: no BED12 line can show it
  const MA& m = *r.ma;
  // Taking the range from the outer blocks makes the first offset 0 and the last block finish
  // exactly at the end, as BED12 requires.
  const long start = blocks.front().start;
  const long end = blocks.back().end;
  const PathCounts& c = r.counts;
  // 45 matches in 48 columns give 937.5, written as 938; the lower bound of 1 avoids dividing by
  // zero.
  const long score = std::lround(1000.0 * static_cast<double>(c.matches) /
                                 static_cast<double>(std::max(c.columns, 1L)));
  std::fprintf(out, "%s\t%ld\t%ld\t%s:%ld-%ld\t%ld\t%c\t%ld\t%ld\t0\t%ld\t", r.query_name->c_str(),
               start, end, r.subject_name->c_str(), static_cast<long>(m.left2) + 1,
               static_cast<long>(m.right2), score, r.f.reverse ? '-' : '+', start, end,
               static_cast<long>(blocks.size()));
  for (const Block& b : blocks) std::fprintf(out, "%ld,", b.end - b.start);
  std::fputc('\t', out);
  for (const Block& b : blocks) std::fprintf(out, "%ld,", b.start - start);
  std::fputc('\n', out);
}

}  // namespace zelk
