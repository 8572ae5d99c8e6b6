// The per-strand pipeline of one query chunk: one of the three scanners
// (hit detection, chaining, acceptance), then grouping, the statistics filter
// and the strand sort, all on one feature. The serial chunk loop and the
// parallel search both run it; it touches nothing outside its feature but the
// stage-message counters it is given, so several can run at once on
// different features.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/feature.hpp"
#include "core/parameters.hpp"
#include "core/run_state.hpp"
#include "seeds/split_scan_threads.hpp"

namespace zelk {

// Sets the feature up for one strand of query chunk `chunk_index`: query
// letters and length, strand, threshold, dots budget; empty MA list, scan
// position, subject chunk and dots drawn at 0.
void prepare_feature(feature& f, const std::uint8_t* query, int len, int reverse, int min_score,
                     int chunk_index, int dots_limit);

// Whether the pipeline scans the chunks of the second sequence one by one
// (Assemble: two files, or one file of several chunks) rather than a single
// chunk against itself or its reverse complement.
bool scans_subject_chunks(const Parameters& gp, const RunState& gv);

// Runs the pipeline on a prepared feature. Reads gv's sequences, delta
// shifts and word probabilities; `stage_counters` are the progress counters
// of the stage messages (the run's, or a copy holding the number of pipeline
// runs that come before this one in the serial order). With
// `subject_helpers`, Assemble scans the subject chunks on as many more
// threads (AssembleOnThreads); empty, on this one. With `exchange`, the
// helpers of a split scan go on to the other strand's when their own has
// no range left (seeds/split_scan_threads.hpp).
void run_pipeline(const Parameters& gp, const RunState& gv, std::array<int, 6>& stage_counters,
                  feature& f, const std::vector<feature*>& subject_helpers,
                  StrandExchange* exchange = nullptr);

// The end of a query chunk, once its strands have run: the two strand lists
// merged (both features' lists are empty afterwards), sorted by chunk group
// when the sort asks for it, and merged into the run's result list. The
// features' query_size is the chunk's length. A corrupted list is reported
// on `log`.
void finish_query_chunk(const Parameters& gp, RunState& gv, feature& forward, feature& reverse,
                        std::FILE* log);

// The pipeline after hit detection and chain assembly: grouping, the filter
// and the strand sort, with their stage messages and processor time. With
// `threads`, the filter runs on them too.
void finish_pipeline(const Parameters& gp, const RunState& gv, std::array<int, 6>& stage_counters,
                     feature& f, const ScanThreads* threads = nullptr);

// The error exit for a query chunk shorter than the smallest seed span.
[[noreturn]] void chunk_too_small(const Parameters& gp);

}  // namespace zelk
