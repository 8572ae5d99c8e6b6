// Reverse complement of a whole file, chunk by chunk, and the -l masking.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/parameters.hpp"
#include "input/sequence_data.hpp"

namespace zelk {

// Each chunk reversed and complemented in place of itself: the chunk offsets
// of the forward data hold for the result.
std::vector<std::uint8_t> CreateDataReverseComplement(const SequenceData& seq);

// With gp_lowercase set, marks the lowercase codes as masked for seeds.
void ApplyLowercaseMasking(Parameters& gp);

}  // namespace zelk
