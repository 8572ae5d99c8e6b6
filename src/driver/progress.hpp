// The progress display: 80 dots for the whole run, shared among the query
// chunks and strands in proportion to their size (PrintDots draws them), and
// the names of the three post-processing stages, once.
#pragma once

#include <array>
#include <cstdio>
#include <vector>

#include "core/parameters.hpp"

namespace zelk {

// Entry k: the dots chunk k may draw on each strand; the entries add up to
// `strand_dots` (40 when both strands are searched, else 80).
std::vector<int> ComputeDotsTable(int nbchunks, const std::vector<int>& chunksize, int strand_dots);

// The dots one strand of query chunk `chunk` may draw: its entry of the
// dots table when every chunk is searched, all of the strand's share when
// one chunk is selected, none in quiet mode (-q).
int StrandDotsLimit(const Parameters& gp, const std::vector<int>& dots_table, int chunk);

// Stage message `point` (1 to 6) on `log`: written once, when its counter
// reaches 2, and only when a single chunk is selected.
void StageMessage(std::FILE* log, std::array<int, 6>& counters, int selected_chunk, int point,
                  const char* text);

}  // namespace zelk
