// The filter: every MA of a strand is realigned piece by piece with
// tracebacks; substitutions, gaps and trinucleotides are counted, and MAs
// whose score is not above min_score or whose entropy is too low are dropped.
#pragma once

#include <cstdint>

#include "align/direct_table.hpp"
#include "driver/parameters.hpp"
#include "postproc/feature.hpp"

namespace zelk {

// second_data: the whole second file; chunkstart: its chunk offsets.
// word_probabilities: the 64 x 64 table of the statistics (mutual information).
void filter_MA_list(const Parameters& gp, const DirectTable<double>& word_probabilities,
                    feature& f, const std::uint8_t* first, const std::uint8_t* second_data,
                    const int* chunkstart);

double triplet_entropy(const int* counts);

}  // namespace zelk
