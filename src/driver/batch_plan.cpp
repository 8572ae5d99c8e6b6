/*
 * Cuts a range of query chunks into consecutive runs that share scans of the second sequence, and
 * decides whether holding that sequence's window keys pays for those scans. Planning first totals
 * the letters of the searchable chunks, derives the bound from them, then fills batches greedily
 * in order.
 */
#include "driver/batch_plan.hpp"

#include <algorithm>
#include <cstdint>

#include "core/cpu_clock.hpp"

namespace zelk {

std::vector<ChunkBatch> plan_batches(const Parameters& gp, const RunState& gv, int from, int to,
                                     int at_least, int* short_chunk) {
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  *short_chunk = -1;
  int end = from;
  std::int64_t letters = 0;
  const std::int64_t gap = std::int64_t{gp.gp_rho} + std::max(gp.gp_delta, 0) + 1;
  for (; end < to; ++end) {
    if (s1.chunksize[static_cast<std::size_t>(end)] < gp.gp_seeds_span_min) {
      *short_chunk = end;
      break;
    }
    letters += s1.chunksize[static_cast<std::size_t>(end)] + gap;
  }
  // As the run pipeline chooses: the batch scan is Assemble's.
  const bool assemble = gp.gp_nb_files == 2 || s1.nbchunks > 1;
  std::int64_t bound = assemble ? gp.gp_batch_letters : 0;
  // Rounds up: 1000 letters for 3 batches lower the bound to 334.
  if (at_least > 1) bound = std::min(bound, (letters + at_least - 1) / at_least);
  // Diagonals of a chunk against the longest subject chunk must stay ints
  // in a batch too; a chunk near that limit is searched alone, where the
  // scan refuses it as Assemble does.
  int longest_subject = 0;
  for (const int size : s2.chunksize) longest_subject = std::max(longest_subject, size);

  std::vector<ChunkBatch> batches;
  for (int c = from; c < end;) {
    ChunkBatch b{c, c + 1};
    // The first chunk enters untested, so one above the bound still gets a batch and the loop
    // advances.
    std::int64_t used = s1.chunksize[static_cast<std::size_t>(c)] + gap;
    while (b.end < end && b.end - b.first < kMaxBatchChunks) {
      const std::int64_t more = s1.chunksize[static_cast<std::size_t>(b.end)] + gap;
      // With bound 100 and gap 10, chunks of 30, 40 and 50 give 40 + 50 = 90, then 150 is too
      // much: the third starts a new batch.
      if (used + more > bound || used + more + longest_subject + gap > INT32_MAX) break;
      used += more;
      ++b.end;
    }
    batches.push_back(b);
    c = b.end;
  }
  return batches;
}

std::unique_ptr<WindowKeyCache> keys_for_batch_scans(const Parameters& gp, RunState& gv,
                                                     int batch_scans) {
  if (batch_scans < 2) return nullptr;
  const SequenceData& s1 = *gv.seq1;
  const SequenceData& s2 = *gv.seq2;
  std::size_t held = s1.data.size() + gv.gv_data_rev.size();
  // With a single file both pointers are equal, and its letters count once.
  if (&s2 != &s1) held += s2.data.size();
  const std::size_t budget = std::max(kWindowKeysFloor, held);
  const std::clock_t start = thread_cpu_clock();
  auto keys = std::make_unique<WindowKeyCache>(gp, s2, budget, gp.gp_threads);
  gv.gv_features[0]->time_preproc += thread_cpu_clock() - start;
  // No keys for the first chunk means the cache is dropped.
  if (keys->chunk(0) == nullptr) return nullptr;
  return keys;
}

}  // namespace zelk
