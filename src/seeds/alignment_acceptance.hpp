// Alignment acceptance: a closed sub-chain becomes an MA when its extended
// score passes the strand's threshold and its entropy is high enough. The
// output limit (-O) plays no part here: it only cuts the written list, so
// that -O n writes the first n alignments of the run without it.
#pragma once

#include <cstdint>

#include "core/feature.hpp"
#include "core/parameters.hpp"

namespace zelk {
namespace quick_lanes {
struct BaseScores;
}

// The run F..E of L (prev before it, or null) with chain score s. `scores`
// is the quick estimates' table of the bases' scores, shared by the chains
// of one flush (see xdrop.hpp); the form without it makes its own.
void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f, quick_lanes::BaseScores& scores);
void CloseChain(const Parameters& gp, tuple_list* L, tuple* prev, tuple* F, tuple* E, int s,
                const std::uint8_t* query, int query_size, const std::uint8_t* other,
                int other_size, feature& f);

// Shannon entropy in bits of the k-letter words of letters[start, start + length].
double Entropy(const std::uint8_t* letters, int start, int length, int k);

}  // namespace zelk
