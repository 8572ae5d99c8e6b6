// The three scanners: they index the query chunk, scan the other sequence
// for seed hits under the hit criterion, gather them into tuple lists and
// hand finished lists to chain assembly, which fills the feature's MA list.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/parameters.hpp"
#include "input/sequence_data.hpp"
#include "postproc/feature.hpp"

namespace zelk {

// The diagonal shifts 0, -1, 1, ..., -gp_delta, gp_delta (gv_delta_shift).
std::vector<int> initialise_deltashift(const Parameters& gp);

// The query chunk against every chunk of `other`, one after another.
int Assemble(const Parameters& gp, const std::vector<int>& delta_shift, const std::uint8_t* query,
             int query_size, const SequenceData& other, feature& f);
// The reverse complement of the single chunk against its forward strand.
int AssembleReverse(const Parameters& gp, const std::vector<int>& delta_shift,
                    const std::uint8_t* query_rev, const std::uint8_t* forward, int size,
                    feature& f);
// The single chunk against itself (gp_tandem applies).
int AssembleSelf(const Parameters& gp, const std::vector<int>& delta_shift,
                 const std::uint8_t* chunk, int size, feature& f);

}  // namespace zelk
