// The progress display on the standard error stream: 80 dots for the whole
// run, shared among the query chunks and strands in proportion to their
// size, and the names of the three post-processing stages, once.
#pragma once

#include <array>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Entry k: the dots chunk k may draw on each strand; the entries add up to
// `strand_dots` (40 when both strands are searched, else 80).
std::vector<int> ComputeDotsTable(int nbchunks, const std::vector<int>& chunksize, int strand_dots);

// The dots one strand of query chunk `chunk` may draw: its entry of the
// dots table when every chunk is searched, all of the strand's share when
// one chunk is selected, none in quiet mode (-q).
int StrandDotsLimit(const Parameters& gp, const std::vector<int>& dots_table, int chunk);

// Draws the dots due at `position` of `length`, up to f.dots_limit.
void PrintDots(double position, double length, feature& f);

// Stage message `point` (1 to 6): written once, when its counter reaches 2,
// and only when a single chunk is selected.
void StageMessage(std::array<int, 6>& counters, int selected_chunk, int point, const char* text);

}  // namespace zelk
