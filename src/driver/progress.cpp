/*
 * Shares the progress dots among the query chunks by size, and writes stage messages from counters
 * the caller keeps. StrandDotsLimit reads the table that ComputeDotsTable makes.
 */
#include "driver/progress.hpp"

#include <cstdint>
#include <cstdio>

#include "core/fatal.hpp"

namespace zelk {

std::vector<int> ComputeDotsTable(int nbchunks, const std::vector<int>& chunksize,
                                  int strand_dots) {
  std::vector<int> dots = allocate_or_fail("dots", "ComputeDotsTable()", [&] {
    return std::vector<int>(static_cast<std::size_t>(nbchunks), 0);
  });
  std::int64_t total = 0;
  for (int k = 0; k < nbchunks; ++k) total += chunksize[k];
  std::int64_t drawn = 0;
  std::int64_t cumulated = 0;
  for (int k = 0; k < nbchunks; ++k) {
    cumulated += chunksize[k];
    // Cross-multiplying in 64 bits avoids rounding: sizes 100 and 300 with 40 dots give 10, then
    // 30. At the last chunk cumulated equals total, so the sum is exact.
    while (total * drawn < strand_dots * cumulated) {
      ++dots[k];
      ++drawn;
    }
  }
  return dots;
}

int StrandDotsLimit(const Parameters& gp, const std::vector<int>& dots_table, int chunk) {
  if (gp.gp_quiet != 0) return 0;
  if (gp.gp_selected_chunk == 0) return dots_table[chunk];
  return gp.gp_reverse == 2 ? 40 : 80;
}

void StageMessage(std::FILE* log, std::array<int, 6>& counters, int selected_chunk, int point,
                  const char* text) {
  if (selected_chunk == 0) return;
  if (++counters[point - 1] == 2) {
    std::fputs(text, log);
    std::fflush(log);
  }
}

}  // namespace zelk
