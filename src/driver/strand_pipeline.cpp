/*
 * Takes a prepared feature through its scan and post-processing, then joins two finished strands
 * to the run's results. run_pipeline picks the scanner from the number of files and chunks, and
 * decides how helper threads share the work. The scan leaves its alignments in the list at
 * f.MA_first, which finish_pipeline groups, filters and sorts in that order. gv is const up to
 * there; finish_query_chunk is the step that changes it, once both strands are done.
 */
#include "driver/strand_pipeline.hpp"

#include "align/alignment_stats.hpp"
#include "driver/command_line.hpp"
#include "driver/progress.hpp"
#include "driver/range_threads.hpp"
#include "driver/subject_chunk_threads.hpp"
#include "postproc/grouping.hpp"
#include "report/sorting.hpp"
#include "seeds/hit_detection.hpp"

namespace zelk {

// Keeps the query pointer without copying the letters, so they must outlive the strand's run. The
// old MA list is dropped, not freed: it must have been handed on before, as finish_query_chunk
// does. The report's counters and timers are left alone and go on adding up.
void prepare_feature(feature& f, const std::uint8_t* query, int len, int reverse, int min_score,
                     int chunk_index, int dots_limit) {
  f.query = query;
  f.query_size = len;
  f.reverse = reverse;
  f.diag_offset = 0;
  f.dots = 0;
  f.dots_limit = dots_limit;
  f.min_score = min_score;
  f.MA_first = nullptr;
  f.MA_last = nullptr;
  f.scan_pos = 0;
  f.chunk = 0;
  f.query_chunk = chunk_index;
}

bool scans_subject_chunks(const Parameters& gp, const RunState& gv) {
  return gp.gp_nb_files == 2 || gv.seq1->nbchunks > 1;
}

namespace {

// The helpers scan whole subject chunks side by side when there are at
// least as many chunks as threads, or when no chunk is long enough to be
// split; otherwise each chunk in turn is split into ranges among them.
bool threads_go_to_subject_chunks(const Parameters& gp, const SequenceData& s2,
                                  const ScanThreads& threads) {
  if (s2.nbchunks < 2) return false;
  // The calling thread works too, so this means at least one chunk per thread: 3 helpers make 4
  // threads, and 4 chunks pass as 4 > 3.
  if (s2.nbchunks > static_cast<int>(threads.helpers.size())) return true;
  for (int c = 0; c < s2.nbchunks; ++c) {
    // One chunk that splits into two or more ranges is enough to choose splitting for the whole
    // strand.
    if (split_ranges(gp, threads, s2.chunksize[static_cast<std::size_t>(c)]) > 1) return false;
  }
  return true;
}

}  // namespace

void run_pipeline(const Parameters& gp, const RunState& gv, std::array<int, 6>& stage_counters,
                  feature& f, const std::vector<feature*>& subject_helpers,
                  StrandExchange* exchange) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  const ScanThreads threads = range_threads(subject_helpers, exchange);
  // Null without helpers, which keeps the scan and the filter on the calling thread and leaves the
  // exchange unused.
  const ScanThreads* const on_threads = subject_helpers.empty() ? nullptr : &threads;
  if (scans_subject_chunks(gp, gv)) {
    if (on_threads != nullptr && threads_go_to_subject_chunks(gp, s2, threads)) {
      // This path builds its own ScanThreads from the helpers, without the exchange.
      AssembleOnThreads(gp, gv.gv_delta_shift, f.query, f.query_size, s2, f, subject_helpers);
    } else {
      Assemble(gp, gv.gv_delta_shift, f.query, f.query_size, s2, f, on_threads);
    }
  } else if (f.reverse) {
    // Only a single file of one chunk gets here, so the strand's query and the chunk's own letters
    // have the same length, and one size serves both.
    AssembleReverse(gp, gv.gv_delta_shift, f.query, s1.data.data() + s1.chunkstart[f.query_chunk],
                    f.query_size, f, on_threads);
  } else {
    AssembleSelf(gp, gv.gv_delta_shift, f.query, f.query_size, f, on_threads);
  }
  finish_pipeline(gp, gv, stage_counters, f, on_threads);
}

void finish_pipeline(const Parameters& gp, const RunState& gv, std::array<int, 6>& stage_counters,
                     feature& f, const ScanThreads* threads) {
  const SequenceData& s2 = *gv.seq2;
  // Stage messages only for a selected chunk (0 turns them off), never with -q.
  const int selected = gp.gp_quiet != 0 ? 0 : gp.gp_selected_chunk;
  // The six messages are issued even for an empty list, so the stage sequence does not depend on
  // what the scan found.
  StageMessage(f.diagnostics.text, stage_counters, selected, 1, "\n\n grouping   ....  ");
  if (f.MA_first != nullptr) group_alignments(gp, f, s2.size);
  StageMessage(f.diagnostics.text, stage_counters, selected, 2, "finished\n");
  StageMessage(f.diagnostics.text, stage_counters, selected, 3, " filtering   ...  ");
  if (f.MA_first != nullptr) {
    if (threads != nullptr) {
      // The calling thread counts as a worker: 3 helpers give 4.
      filter_MA_list(gp, gv.gv_word_probabilities, f, f.query, s2.data.data(), s2.chunkstart.data(),
                     static_cast<int>(threads->helpers.size()) + 1, threads->run_together);
    } else {
      filter_MA_list(gp, gv.gv_word_probabilities, f, f.query, s2.data.data(),
                     s2.chunkstart.data());
    }
  }
  StageMessage(f.diagnostics.text, stage_counters, selected, 4, "finished\n");
  StageMessage(f.diagnostics.text, stage_counters, selected, 5, " sorting   .....  ");
  // Tested again because the filter may have removed the last alignment.
  if (f.MA_first != nullptr) sort_strand(gp, f);
  StageMessage(f.diagnostics.text, stage_counters, selected, 6, "finished\n");
  f.account(f.time_postproc);
}

void finish_query_chunk(const Parameters& gp, RunState& gv, feature& forward, feature& reverse,
                        std::FILE* log) {
  MA* first = nullptr;
  MA* last = nullptr;
  merge_strands(gp, forward, reverse, &first, &last);
  // Above 4 only: 5 sorts the chunk's list here, 4 leaves it in merge order. It must precede the
  // merge into the run's list, while first and last still hold this chunk alone.
  if (gp.gp_sort_group > 4) radix_sort_MA(gp, gv, &first, &last, 1u << 30, 1);
  MergeSort_MALists(gp, gv, first, last, log);
}

void chunk_too_small(const Parameters& gp) {
  error_exit(gp, "selected query chunk \"", gp.gp_filenames[0],
             "\" is too small to be indexed, please change the seed with the -p ##-# parameter");
}

}  // namespace zelk
