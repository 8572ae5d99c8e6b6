// The subject chunks of one strand on several threads: Assemble, with the
// chunks of the second sequence scanned at the same time on the strand's
// feature and its helper features, one thread each, and taken back in chunk
// order through the ordered replay. The results (MA list, figures, text,
// dots, threshold) are those of Assemble alone.
#pragma once

#include <cstdint>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/sequence_data.hpp"

namespace zelk {

// Assemble of the query chunk against `other` on f and `helpers` (one
// thread each; their owner keeps them to the end of the run, since the MAs
// they make live in their pools). Every chunk is scanned as Assemble scans
// it (per-diagonal tables cleared, tuple lists flushed at its end), on a
// worker of its own; accepted chunks have their MA lists joined to f's,
// their figures added to f's, their text written to f's sink and their dots
// drawn, in chunk order. From the first chunk whose scan failed, the rest is
// scanned on f alone.
void AssembleOnThreads(const Parameters& gp, const std::vector<int>& delta_shift,
                       const std::uint8_t* query, int query_size, const SequenceData& other,
                       feature& f, const std::vector<feature*>& helpers);

}  // namespace zelk
