// The chunk loop on several threads, with the results of the serial loop.
//
// A unit of work is the per-strand pipeline of one batch of query chunks
// (batch_plan.hpp: one chunk, or several searched with one scan); units are
// numbered in the serial order (batch by batch, forward strand before
// reverse) and run on worker features, one per thread. The main thread takes
// the finished units in unit order (the ordered replay, ordered_replay.hpp):
// it writes each unit's diagnostics text (kept in a buffer of its own while
// it ran) to the run's sink, adds its counters and timers to the report
// features, and ends each query chunk as the serial loop does
// (finish_query_chunk), so everything the serial run accumulates comes out
// the same. From the first unit whose run failed, the rest of the run is
// done again on the main thread, as the serial loop does it, so that the
// error ends the run where the serial run ends it.
//
// When there are fewer strand units than threads, the threads left over are
// shared out among the strand workers as helper features: AssembleOnThreads
// then scans the subject chunks of one strand at the same time, through the
// same ordered replay (see subject_chunk_threads.hpp and ordered_replay.hpp).
#pragma once

#include <memory>
#include <vector>

#include "core/parameters.hpp"
#include "core/run_state.hpp"

namespace zelk {

// The units of work the search can share among threads. These are the
// pipeline runs the chunk loop makes (one per strand searched for each query
// chunk from gv_chunk_current up to gv_chunk_end, stopping before the first
// chunk too short to be indexed); when there are fewer of them than
// gp_threads, each counts the subject chunks it scans, which Assemble can
// spread over the threads left over.
int count_parallel_units(const Parameters& gp, const RunState& gv);

// The chunk loop on up to gp_threads threads. gv.gv_features[0] and [1]
// are plain records (they receive the forward and reverse counters and
// timers of the whole run, and serve the strand merges); the work
// features, one per thread, are made into `work_features`, which the caller
// keeps to the end of the run: the result list lives in their pools. The
// units' diagnostics text goes to log.text in the serial order, their dots to
// log.dots as they are drawn. Leaves the result list, the report features and
// the chunk position as the serial loop does, and ends the same way on a
// chunk too short to be indexed.
void parallel_chunk_loop(const Parameters& gp, RunState& gv, Diagnostics log,
                         std::vector<std::unique_ptr<feature>>& work_features);

}  // namespace zelk
