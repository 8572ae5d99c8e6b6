// The chunk loop on one thread, with batches: the query chunks of a batch
// (driver/batch_plan.hpp) are searched on each strand with one scan of the
// second sequence (seeds/query_batch.hpp), then every chunk and strand goes
// through the rest of its pipeline and the end of its chunk in the serial
// order, so that the results, the standard error text and the report's
// counters are those of one scan per chunk.
#pragma once

#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// Searches the query chunks from gv.gv_chunk_current up to gv.gv_chunk_end
// on gv.gv_features[0] and [1], leaving the result list, the features'
// figures and the chunk position as the one-chunk-per-scan loop does, and
// ending the same way at a chunk too short to be indexed.
void batched_chunk_loop(const Parameters& gp, RunState& gv);

}  // namespace zelk
