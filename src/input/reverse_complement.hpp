// Reverse complement of a whole file, chunk by chunk, and the -l masking.
//
// In the reverse array every chunk is reversed and complemented in place of
// itself, so chunk k starts at the same offset on both strands, and position
// q of a reverse chunk of length len holds the complement of forward
// position len - 1 - q. The complement keeps the case.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parameters.hpp"
#include "core/sequence_data.hpp"

namespace zelk {

// Each chunk reversed and complemented in place of itself: the chunk offsets
// of the forward data hold for the result. Positions outside every chunk are
// left 0. Reads seq.size, seq.nbchunks, seq.chunksize, seq.chunkstart.
std::vector<std::uint8_t> CreateDataReverseComplement(const SequenceData& seq);

// With gp_lowercase set to 1, marks the lowercase codes (16 to 31) as masked
// for seeds in gp.code_masked; scoring is unchanged. Part of DeriveParameters.
void ApplyLowercaseMasking(Parameters& gp);

}  // namespace zelk
