// Seed patterns ('#' match, '@' match or transition, '-' joker) and their keys.
#pragma once

#include <cstdint>

#include "core/nucleotide_code.hpp"
#include "core/parameters.hpp"

namespace zelk {

// Bounds of the seed index, which holds 2^weight entries per pattern: a
// pattern weighs 1 to kMaxSeedBitweight bits, and the key tables of all the
// patterns together hold at most kMaxSeedIndexSlots entries (about 4 GiB).
// The command line refuses pattern sets beyond them.
inline constexpr int kMaxSeedBitweight = 28;
inline constexpr long long kMaxSeedIndexSlots = 1LL << 30;

// Rewrites the patterns of gp_motif[0..gp_nb_seeds) (jokers become '-'), sets
// spans, bit weights, smallest and largest span, and orders the patterns by
// increasing span with the historical exchange sort.
void initialise_seeds(Parameters& gp);

// Key of the window under pattern p (the window is span(p) letters long), or
// -1 when a letter under the span is masked or the key does not fit in 31 bits.
// The first care position gives the most significant bits.
int seed_key(const Parameters& gp, int p, const std::uint8_t* window);

}  // namespace zelk
